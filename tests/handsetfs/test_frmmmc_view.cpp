// The preview window: which files it takes, pictures fitted or shown 1:1, text files, the
// sound start, and the save that never loses an older file.

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "filedialogs.h"
#include "fixtures/testclock.h"
#include "frmmmc_view.h"
#include "msgbox.h"
#include "registrystore.h"
#include "settings/sy.h"
#include "soundplayer.h"
#include "timebase.h"

// Writes small files into a temporary directory, opens them in the shared frmMmc_View window
// through Form_Present, and checks the frame, texts and sizes the window then shows. Message
// boxes, file dialogs and the sound player are replaced by scripted or fake objects, which have to
// exist, with their answers queued, before the action that uses them. init() resets the global Sy
// record before each test, and cleanup() unloads the window afterwards, so no test sees the state
// of the one before.
class TestFrmMmcView : public QObject {
    Q_OBJECT
    TestClock m_clock;
    // One directory serves the whole class and is removed with it. Files from earlier tests stay
    // in it until then, so a new test should choose its own file names.
    QTemporaryDir m_dir;

    QString picture(const QString& name, QSize size) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::blue);
        const QString path = m_dir.filePath(name);
        // QImage picks the format from the suffix of the name, so "bild.png" becomes a PNG file.
        image.save(path);
        return path;
    }

    // The file's path, empty when it could not be written.
    QString file(const QString& name, const QByteArray& bytes) {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        // A short write counts as a failure as well. The file is flushed and closed when f goes
        // out of scope, so the caller finds the bytes on disk.
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() ? path : QString();
    }

private slots:
    void init() {
        // Sy is global, so a setting changed by one test would otherwise reach the next. Storage
        // is set after the reset because the reset would clear it.
        Sy = SystemRecord{};
        Sy.Paths.Storage = m_dir.path();
        QDir(m_dir.path()).mkpath(QStringLiteral("config"));
    }
    // Runs after each data row too, so a reference taken from instance() must not be kept beyond
    // its test function.
    void cleanup() { frmMmc_View::unload(); }

    void isSupported_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("supported");
        QTest::newRow("jpg lower case") << "a.jpg" << true;
        QTest::newRow("TXT upper case") << "b.TXT" << true;
        QTest::newRow("png") << "c.Png" << true;
        QTest::newRow("mid") << "d.mid" << true;
        QTest::newRow("722") << "e.722" << false;
        // The last four characters of this name are "jpeg", without the dot, whereas the supported
        // names end in a dot and three letters.
        QTest::newRow("jpeg") << "f.jpeg" << false;
        QTest::newRow("shorter than four") << "bmp" << false;
    }
    void isSupported() {
        QFETCH(QString, name);
        QFETCH(bool, supported);
        QCOMPARE(frmMmc_View::IsSupported(name), supported);
    }

    void pictureFitsOrShrinks_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("original");
        QTest::newRow("small picture: original size") << QSize(100, 80) << true;
        // This row needs a test screen smaller than 3000 by 2500; on a larger one the picture
        // would fit and the other branch would apply.
        QTest::newRow("larger than the screen: shrunk") << QSize(3000, 2500) << false;
    }
    void pictureFitsOrShrinks() {
        QFETCH(QSize, size);
        QFETCH(bool, original);
        MsgBox::Scripted boxes;
        const QString path = picture(QStringLiteral("bild.png"), size);
        frmMmc_View& v = frmMmc_View::instance();
        v.Form_Present(path, QStringLiteral("Mobile:\\Pictures\\bild.png"), 0);
        QVERIFY(v.isVisible());
        // The window reads the file from the first argument but displays the second, the path on
        // the handset.
        QCOMPARE(v.txtFile->text(), QStringLiteral("Mobile:\\Pictures\\bild.png"));
        QCOMPARE(v.frames->currentWidget(), v.fraBmp);
        QVERIFY(v.cmdBmp1zu1->isEnabled());
        if (original) {
            QCOMPARE(v.statusText(), QStringLiteral("Anzeige in originaler Größe"));
            QCOMPARE(v.pictureSize(), size);
        } else {
            // Just the beginning is compared, because the factor after it depends on the size of
            // the screen the test runs on.
            QVERIFY2(v.statusText().startsWith(QStringLiteral(
                         "1:1 nicht möglich - verkleinerter Darstellung um Faktor ")),
                     qPrintable(v.statusText()));
            QVERIFY(v.pictureSize().width() < size.width());
            QCOMPARE(v.pos(), QPoint(0, 0));
        }
        QVERIFY(boxes.shown().empty());
    }

    // A camera's picture stored on its side stands upright, in the size it has upright.
    void exifOrientationTurnsUpright() {
        MsgBox::Scripted boxes;
        QImage image(QSize(120, 80), QImage::Format_RGB32);
        image.fill(Qt::blue);
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        QVERIFY(buffer.open(QIODevice::WriteOnly));
        QVERIFY(image.save(&buffer, "JPG"));
        // An APP1 segment after the start marker: one big-endian TIFF entry, Orientation = 6
        // (turn 90 degrees clockwise).
        const QByteArray exif("Exif\0\0MM\0\x2A\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0\x06\0\0"
                              "\0\0\0\0",
                              32);
        QByteArray segment("\xFF\xE1");
        // The length is big-endian and counts its own two bytes but not the FF E1 marker: 32 + 2 =
        // 34, written as 00 22. The 32 is passed to the exif array explicitly because its text
        // contains zero bytes, at which a plain C string would end.
        segment.append(char((exif.size() + 2) >> 8)).append(char((exif.size() + 2) & 0xFF));
        // Offset 2 is just behind FF D8, the two-byte start marker, which has to stay at the front
        // of the file.
        jpeg.insert(2, segment + exif);
        const QString path = file(QStringLiteral("hochkant.jpg"), jpeg);
        QVERIFY(!path.isEmpty());
        frmMmc_View& v = frmMmc_View::instance();
        v.Form_Present(path, QStringLiteral("hochkant.jpg"), 0);
        QCOMPARE(v.pictureSize(), QSize(80, 120));
        QVERIFY(boxes.shown().empty());
    }

    void brokenPicture() {
        MsgBox::Scripted boxes;
        boxes.answer(MsgBox::Result::Ok);
        // The start marker is right but no picture data follows, so the failure comes from
        // decoding, not from the name or a missing file.
        const QString path = file(QStringLiteral("kaputt.jpg"), QByteArray("\xFF\xD8nonsense"));
        QVERIFY(!path.isEmpty());
        frmMmc_View::instance().Form_Present(path, QStringLiteral("kaputt.jpg"), 0);
        // The message names the local path, not the display name given as second argument.
        QCOMPARE(boxes.texts(),
                 QStringList{QStringLiteral("Beim Anzeigen der Datei ") + path +
                             QStringLiteral(" ist ein Fehler aufgetreten. Bitte wiederholen Sie "
                                            "die letzte Aktion.")});
        QCOMPARE(boxes.shown().front().icon, MsgBox::Icon::Critical);
    }

    // Handset texts come as UTF-8 or as Windows-1252, whatever the desktop's language.
    void textFile_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("shown");
        QTest::newRow("ASCII") << QByteArray("Zeile 1\nZeile 2") << "Zeile 1\nZeile 2";
        // The "e" is written as \x65 because a plain e after \x9F would be read as one more hex
        // digit.
        QTest::newRow("UTF-8") << QByteArray("Gr\xC3\xBC\xC3\x9F\x65 \xE2\x82\xAC")
                               << QStringLiteral("Grüße €");
        QTest::newRow("UTF-8 with a byte-order mark")
            << QByteArray("\xEF\xBB\xBFM\xC3\xBCller") << QStringLiteral("Müller");
        // FC, DF and 80 do not form valid UTF-8 here, so the text is read as Windows-1252, where
        // 80 is the euro sign.
        QTest::newRow("Windows-1252")
            << QByteArray("Gr\xFC\xDF\x65 \x80") << QStringLiteral("Grüße €");
    }
    void textFile() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, shown);
        const QString path = file(QStringLiteral("notiz.txt"), bytes);
        QVERIFY(!path.isEmpty());
        frmMmc_View& v = frmMmc_View::instance();
        v.Form_Present(path, QStringLiteral("notiz.txt"), 0);
        QCOMPARE(v.frames->currentWidget(), v.fraText);
        QCOMPARE(v.txtText->toPlainText(), shown);
        // The window is still open with the earlier text. A file that does not exist must empty
        // the box, or the old text would appear under the new name.
        v.Form_Present(m_dir.filePath(QStringLiteral("weg.txt")), QStringLiteral("weg.txt"), 0);
        QCOMPARE(v.txtText->toPlainText(), QString());
    }

    void soundStartsByItself() {
        FakeSoundPlayer player;
        const QString path = m_dir.filePath(QStringLiteral("ton.mid"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("MThd");
        // Closing puts the four bytes on disk before the window opens the file. They need not be a
        // playable tune because the fake player just records the path.
        f.close();
        frmMmc_View& v = frmMmc_View::instance();
        v.Form_Present(path, QStringLiteral("ton.mid"), 0);
        QCOMPARE(v.frames->currentWidget(), v.fraAudio);
        // QTRY_COMPARE keeps the event loop running while it waits, so the start may come after
        // Form_Present has returned.
        QTRY_COMPARE(player.played, QStringList{path});
        // isHidden() reports the label's own state. isVisible() would also be false whenever a
        // parent is not shown, and could not tell the two cases apart.
        QVERIFY(v.lblMidiPlaybackErr->isHidden());
        player.succeed = false;
        v.cmdSndStart_Click();
        QVERIFY(!v.lblMidiPlaybackErr->isHidden());
    }

    // Saving replaces an existing file only once the copy is whole.
    void saveCopies() {
        // Sends registry access to a file in the temporary directory, so saving does not touch the
        // user's own settings.
        RegistryStore::setFileForTests(m_dir.filePath(QStringLiteral("reg.ini")));
        ScriptedFileDialogs dialogs;
        const QString path = picture(QStringLiteral("quelle.png"), QSize(10, 10));
        frmMmc_View& v = frmMmc_View::instance();
        v.Form_Present(path, QStringLiteral("quelle.png"), 0);
        const QString target = m_dir.filePath(QStringLiteral("ziel/kopie.png"));
        QDir().mkpath(m_dir.filePath(QStringLiteral("ziel")));
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly));
        // The target holds other content beforehand, so the final comparison shows that it was
        // replaced in full, not appended to or left alone.
        old.write("older");
        old.close();
        // Queued before the click, because cmdSave_Click asks for the target while it runs.
        dialogs.answer({target});
        v.cmdSave_Click();
        QCOMPARE(dialogs.calls.back().title,
                 QStringLiteral("Korvo - Datei auf Festplatte speichern"));
        // The filter is built from the suffix of the file being shown, here ".png".
        QCOMPARE(dialogs.calls.back().filter, QStringLiteral("Quelldateityp (*.png)"));
        QFile a(path), b(target);
        QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        QCOMPARE(b.readAll(), a.readAll());
        RegistryStore::setFileForTests(QString());
    }
};

QTEST_MAIN(TestFrmMmcView)
#include "test_frmmmc_view.moc"
