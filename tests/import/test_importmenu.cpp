// The import menus: read first when the list was never read, open only after a good read.

#include "importmenu.h"
#include "msgbox.h"

#include <QTest>

namespace {
// Stands in for the program behind the menus. The test sets ever and readResult before the call;
// reads and opened then record what ImportMenuChosen asked of the host.
struct FakeMenuHost : ImportMenuHost {
    bool ever = false;
    bool readResult = true;
    int reads = 0;
    QList<QPair<int, int>> opened; // import type, destination
    bool everRead(ImportMenu) const override { return ever; }
    // A good read leaves ever as the test set it. The "read now" rows therefore open a window only
    // if the menu code goes by the value returned here, and not by asking everRead() again.
    bool readList(ImportMenu) override {
        ++reads;
        return readResult;
    }
    void startImportWindowTimer(int type, ImportDestination d) override {
        opened << qMakePair(type, int(d));
    }
};
} // namespace

class TestImportMenu : public QObject {
    Q_OBJECT
private slots:
    void menus_data() {
        QTest::addColumn<int>("menu");
        QTest::addColumn<bool>("everRead");
        QTest::addColumn<bool>("readResult");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("reads");
        QTest::addColumn<int>("type"); // -1: no window
        // Not compared in rows whose type is -1, so the 0 given there is a filler.
        QTest::addColumn<int>("destination");
        const int tb = int(ImportMenu::PhoneBook), ne = int(ImportMenu::ProviderList);
        const int pbDest = int(ImportDestination::PhoneBook);
        const int neDest = int(ImportDestination::ProviderList);
        const QString tbMsg = QStringLiteral(
            "Das Telefonbuch wurde bisher noch nicht eingelesen.\r\nKorvo holt das jetzt nach, "
            "damit das bisherige Telefonbuch beim Import erhalten bleibt.");
        const QString neMsg = QStringLiteral(
            "Die Providerliste wurde bisher noch nicht eingelesen.\r\nKorvo holt das jetzt nach, "
            "damit die bisherige Liste beim Import erhalten bleibt.");
        QTest::newRow("tb file, read before") << tb << true << true << 0 << "" << 0 << 0 << pbDest;
        QTest::newRow("tb address book, read before")
            << tb << true << true << 1 << "" << 0 << 1 << pbDest;
        QTest::newRow("tb file, read now") << tb << false << true << 0 << tbMsg << 1 << 0 << pbDest;
        // A failed read ends the choice: the message was shown and one read was tried, but no
        // window may open.
        QTest::newRow("tb file, read fails") << tb << false << false << 0 << tbMsg << 1 << -1 << 0;
        // Cancel is index 2 in this menu. The read comes before the choice takes effect, so
        // cancelling still costs the message and one read and just opens nothing.
        QTest::newRow("tb cancel still reads") << tb << false << true << 2 << tbMsg << 1 << -1 << 0;
        QTest::newRow("ne file, read before") << ne << true << true << 0 << "" << 0 << 0 << neDest;
        QTest::newRow("ne file, read now") << ne << false << true << 0 << neMsg << 1 << 0 << neDest;
        QTest::newRow("ne file, read fails") << ne << false << false << 0 << neMsg << 1 << -1 << 0;
        // Index 1 is cancel here but the address book in the phone book menu, so an index has a
        // meaning only together with its menu.
        QTest::newRow("ne cancel") << ne << false << true << 1 << neMsg << 1 << -1 << 0;
    }
    void menus() {
        QFETCH(int, menu);
        QFETCH(bool, everRead);
        QFETCH(bool, readResult);
        QFETCH(int, index);
        QFETCH(QString, message);
        QFETCH(int, reads);
        QFETCH(int, type);
        QFETCH(int, destination);
        MsgBox::Scripted boxes;
        // One answer is queued for the one box the row expects; rows without a message queue none.
        if (!message.isEmpty())
            boxes.answer(MsgBox::Result::Ok);
        FakeMenuHost host;
        host.ever = everRead;
        host.readResult = readResult;
        ImportMenuChosen(host, ImportMenu(menu), index);
        // Comparing the whole list also catches a second box, or a box shown although the list had
        // been read before.
        QCOMPARE(boxes.texts(), message.isEmpty() ? QStringList{} : QStringList{message});
        if (!message.isEmpty())
            QCOMPARE(boxes.shown().front().icon, MsgBox::Icon::Information);
        QCOMPARE(host.reads, reads);
        if (type < 0) {
            QVERIFY(host.opened.isEmpty());
        } else {
            // The size comes first because a failing QCOMPARE leaves the function, so opened[0] is
            // not reached on an empty list.
            QCOMPARE(host.opened.size(), 1);
            QCOMPARE(host.opened[0].first, type);
            QCOMPARE(host.opened[0].second, destination);
        }
    }

    // The order counts as much as the wording: menus() passes positions in these lists as index.
    // The "&" sets the shortcut letter.
    void items() {
        QCOMPARE(
            ImportMenuItems(ImportMenu::PhoneBook),
            (QStringList{"Aus *.&CSV und *.TEL Datei", "Aus WAB &Outlook Express", "&abbrechen"}));
        QCOMPARE(ImportMenuItems(ImportMenu::ProviderList),
                 (QStringList{"Aus *.&CSV Datei", "&abbrechen"}));
    }
};

QTEST_MAIN(TestImportMenu)
#include "test_importmenu.moc"
