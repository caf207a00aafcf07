/*
 * Checks the strict HH:MM test for times and the opening of help pages by topic number. The help
 * calls go through a fake launcher that records the files, so the page can be compared.
 */
#include <QTest>

#include "help.h"
#include "launcher.h"
#include "text/mdldiv.h"

class TestMdlDiv : public QObject {
    Q_OBJECT
private slots:
    void isValidTimeText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("23:59") << "23:59" << true;
        QTest::newRow("00:00") << "00:00" << true;
        QTest::newRow("09:05") << "09:05" << true;
        QTest::newRow("hour 24") << "24:00" << false;
        QTest::newRow("minute 60") << "12:60" << false;
        QTest::newRow("one-digit hour") << "1:30" << false;
        QTest::newRow("dot") << "12.30" << false;
        // This row and the next two have five characters with the colon in the middle, and a
        // lenient number parser would accept their parts; each position must hold a digit.
        QTest::newRow("negative hour") << "-1:05" << false;
        QTest::newRow("blank for a digit") << " 1:05" << false;
        QTest::newRow("sign in the minutes") << "12:+5" << false;
        QTest::newRow("letter") << "12:3a" << false;
        QTest::newRow("too long") << "12:300" << false;
        QTest::newRow("empty") << "" << false;
    }
    void isValidTimeText() {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(IsValidTimeText(text), valid);
    }

    void showHelpTopicOpensThePage_data() {
        QTest::addColumn<int>("topic");
        QTest::addColumn<int>("page");
        QTest::newRow("start page") << 0 << 0;
        QTest::newRow("import") << 1000 << 1000;
        QTest::newRow("settings") << 1001 << 1001;
    }
    void showHelpTopicOpensThePage() {
        QFETCH(int, topic);
        QFETCH(int, page);
        // Must exist before the call, as it records what ShowHelpTopic opens.
        FakeLauncher launcher;
        ShowHelpTopic(static_cast<int16_t>(topic));
        QCOMPARE(launcher.openedFiles.size(), size_t(1));
        QCOMPARE(launcher.openedFiles.front(), Help::pageFor(page));
    }
};

QTEST_GUILESS_MAIN(TestMdlDiv)
#include "test_mdldiv.moc"
