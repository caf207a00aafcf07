// The upload dialog's panel: sizes by phone type and folder, the selection event, and the
// conversion of the chosen picture (size, depth, format, name).

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QStyleOptionComboBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QWindow>
#include <QtEndian>
#include <functional>

#include "filedialogs.h"
#include "fixtures/queued.h"
#include "fixtures/testclock.h"
#include "fixtures/typing.h"
#include "frmmmcopencontrols.h"
#include "msgbox.h"
#include "settings/sy.h"
#include "soundplayer.h"
#include "timebase.h"
#include "widgetbackends.h"

namespace {

// A failed open marks the test as failed but returns from this helper alone; the test itself runs
// on.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// What the open upload dialog cuts: a user's picture folder in the folder box, the list's
// first two columns, the panel, a path of 60 characters in the name box. Measured against
// fixed texts: the dialog's own folder is a temporary one, as long as the machine makes it.
QStringList roomIn(QFileDialog& dlg, QWidget& panel) {
    // Collects a name for each part that does not fit, so a failed comparison with an empty list
    // prints what was cut.
    QStringList cut;
    const QRect inside = dlg.rect();
    // These are the object names inside Qt's own file dialog. A native dialog has no such children
    // and ends in "controls not found".
    auto* folder = dlg.findChild<QComboBox*>(QStringLiteral("lookInCombo"));
    auto* list = dlg.findChild<QTreeView*>(QStringLiteral("treeView"));
    auto* name = dlg.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!folder || !list || !name)
        return {QStringLiteral("controls not found")};
    const QString path =
        QStringLiteral("/home/benutzer/Bilder/Urlaub 2024/Ostsee/Strand am Abend, Teil 1.jpg");
    const QString folderText = QFileInfo(path).path();
    // The style is asked for the edit field, because the full width of the box also holds the
    // frame and the arrow.
    QStyleOptionComboBox option;
    option.initFrom(folder);
    const QRect field = folder->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                        QStyle::SC_ComboBoxEditField, folder);
    // The folder icon and 4 pixels of space are taken off before the text is measured.
    if (field.width() - folder->iconSize().width() - 4 <
        folder->fontMetrics().horizontalAdvance(folderText))
        cut << QStringLiteral("folder %1").arg(folderText);
    if (!list->isVisible())
        cut << QStringLiteral("list hidden");
    const QHeaderView* header = list->header();
    // The viewport is measured, not the list, since a vertical scroll bar takes its room from it.
    if (list->viewport()->width() < header->sectionSize(0) + header->sectionSize(1))
        cut << QStringLiteral("two columns");
    // The panel may sit several widgets deep, so its corner is mapped into the dialog's
    // coordinates first. Lying inside is not enough: it must not be squeezed below its minimum
    // width either.
    const QRect shown(panel.mapTo(&dlg, QPoint(0, 0)), panel.size());
    if (!inside.contains(shown) || panel.width() < panel.minimumSizeHint().width())
        cut << QStringLiteral("panel");
    if (name->width() - 8 < name->fontMetrics().horizontalAdvance(path.left(60)))
        cut << QStringLiteral("path");
    return cut;
}

// Runs `work` on the file dialog once the modal call that follows has shown it.
void whenFileDialogShows(const std::function<void(QFileDialog&)>& work, int tries = 1200) {
    // A modal call does not return while the dialog is open, so this has to be set up before it;
    // the timer then fires in the dialog's own event loop. 1200 tries at 50 ms are one minute.
    // After the last one it gives up silently, so callers check a flag set by their work.
    QTimer::singleShot(50, [work, tries] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible())
                return work(*d);
        if (tries > 1)
            whenFileDialogShows(work, tries - 1);
    });
}

} // namespace

class TestUploadPanel : public QObject {
    Q_OBJECT
    TestClock m_clock;
    // Created once for the whole run: pictures and sounds of earlier tests stay in these folders.
    QTemporaryDir m_dir;
    QString m_work;
    QString m_pics; // ends with "/"

    // The default of 300x200 matches none of the target sizes, so a file with the target size must
    // have been converted.
    QString picture(const QString& name, QSize size = {300, 200}) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(qRgb(10, 200, 30));
        const QString path = m_pics + name;
        // Qt can read GIF but not write it, so such a file gets PNG data under a .gif name. With a
        // null format Qt goes by the extension.
        image.save(path, name.endsWith(QLatin1String(".gif")) ? "PNG" : nullptr);
        return path;
    }

private slots:
    void initTestCase() {
        // Has to come before the first test that opens a dialog.
        InstallWidgetBackends();
        m_work = m_dir.filePath(QStringLiteral("work"));
        QDir().mkpath(m_work);
        m_pics = m_dir.filePath(QStringLiteral("pics")) + QLatin1Char('/');
        QDir().mkpath(m_pics);
    }
    // Runs before each row, so a phone type set by one test does not reach the next.
    void init() { Sy = SystemRecord{}; }

    void sizes_data() {
        QTest::addColumn<int>("phoneType");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QSize>("target");
        QTest::addColumn<QSize>("preview");
        QTest::addColumn<bool>("jpgChoice");
        // Modes 1 and 3 stand for pictures and clips. In these rows a target 240 pixels wide is
        // previewed at half size, 240x320 as 120x160; narrower ones are previewed in full.
        QTest::newRow("type 5 pictures") << 5 << 1 << QSize(128, 160) << QSize(128, 160) << false;
        QTest::newRow("type 6 clips") << 6 << 3 << QSize(128, 100) << QSize(128, 100) << false;
        QTest::newRow("type 8 pictures, halved")
            << 8 << 1 << QSize(240, 320) << QSize(120, 160) << true;
        QTest::newRow("type 8 clips") << 8 << 3 << QSize(40, 40) << QSize(40, 40) << true;
        QTest::newRow("type 9 pictures") << 9 << 1 << QSize(128, 160) << QSize(128, 160) << true;
        QTest::newRow("type 9 clips") << 9 << 3 << QSize(128, 86) << QSize(128, 86) << true;
        QTest::newRow("type 12 pictures") << 12 << 1 << QSize(240, 320) << QSize(120, 160) << true;
        QTest::newRow("type 12 clips") << 12 << 3 << QSize(240, 160) << QSize(120, 80) << true;
        QTest::newRow("type 13 clips") << 13 << 3 << QSize(240, 172) << QSize(120, 86) << true;
    }
    void sizes() {
        QFETCH(int, phoneType);
        QFETCH(int, mode);
        QFETCH(QSize, target);
        QFETCH(QSize, preview);
        QFETCH(bool, jpgChoice);
        // Set before ResetForUpload and SetLogoSize, which have to find the phone type in place.
        Sy.PhoneType = phoneType;
        frmMmcOpenControls panel;
        panel.ResetForUpload();
        panel.SetLogoSize(mode);
        QCOMPARE(panel.targetSize(), target);
        QCOMPARE(panel.previewSize(), preview);
        QCOMPARE(panel.Label1[2]->text(),
                 QStringLiteral("Bilder werden grundsätzlich auf %1x%2 Pixel entsprechend den "
                                "Fähigkeiten des Telefons angepasst.")
                     .arg(target.width())
                     .arg(target.height()));
        // The panel is not shown here, so isVisible would be false in any case; isHidden tells
        // whether the box itself was hidden.
        QCOMPARE(!panel.cmbJPGCompression->isHidden(), jpgChoice);
        // Quality and trim length start from these defaults after a reset.
        QCOMPARE(panel.cmbJPGCompression->currentText(), QStringLiteral("80%"));
        QCOMPARE(panel.cmbTrimWav->currentText(), QStringLiteral("15"));
    }

    // The phone type is read at each upload, not once when the panel was made.
    void followsPhoneType() {
        Sy.PhoneType = 5;
        // Made under type 5, which offers no JPG quality and has the target 128x160. The checks
        // below hold only if the reset picks up type 12.
        frmMmcOpenControls panel;
        Sy.PhoneType = 12;
        panel.ResetForUpload();
        panel.SetLogoSize(1);
        QCOMPARE(panel.targetSize(), QSize(240, 320));
        QVERIFY(!panel.cmbJPGCompression->isHidden());
    }

    void conversion_data() {
        QTest::addColumn<int>("phoneType");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("quality");
        QTest::addColumn<QString>("sentName");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("bmpBits"); // 0: a JPG
        // The kind of file sent depends on the phone type, not on the source: type 5 gets a BMP
        // even from a JPG, type 9 a JPG even from a BMP.
        QTest::newRow("type 5: 24-bit BMP") << 5 << 1 << "Sonne.jpg"
                                            << "80%"
                                            << "Sonne.bmp" << QSize(128, 160) << 24;
        QTest::newRow("type 9: JPG 128x160") << 9 << 1 << "Sonne.bmp"
                                             << "80%"
                                             << "Sonne.jpg" << QSize(128, 160) << 0;
        // The new name ends at the first dot, so Blume.png.gif becomes Blume.jpg and not
        // Blume.png.jpg.
        QTest::newRow("type 12: JPG 240x320") << 12 << 1 << "Blume.png.gif"
                                              << "100%"
                                              << "Blume.jpg" << QSize(240, 320) << 0;
        // A source of 300x200 is pressed into a square; the proportions are not kept.
        QTest::newRow("type 8 clip: 40x40 whatever the proportions")
            << 8 << 3 << "Breit.bmp"
            << "60%"
            << "Breit.jpg" << QSize(40, 40) << 0;
        QTest::newRow("several dots: name before the first") << 6 << 3 << "a.b.c.bmp"
                                                             << "80%"
                                                             << "a.bmp" << QSize(128, 100) << 24;
        // "Sehr langer Bild" is exactly 16 characters long, counting its two spaces. The extension
        // comes on top.
        QTest::newRow("more than 16 characters: the first 16")
            << 6 << 1 << "Sehr langer Bildname.jpg"
            << "80%"
            << "Sehr langer Bild.bmp" << QSize(128, 160) << 24;
    }
    void conversion() {
        QFETCH(int, phoneType);
        QFETCH(int, mode);
        QFETCH(QString, source);
        QFETCH(QString, quality);
        QFETCH(QString, sentName);
        QFETCH(QSize, size);
        QFETCH(int, bmpBits);
        MsgBox::Scripted boxes;
        Sy.PhoneType = phoneType;
        const QString path = picture(source);
        frmMmcOpenControls panel;
        panel.ResetForUpload();
        panel.SetLogoSize(mode);
        // Chosen after the reset, which would put it back to 80%.
        panel.cmbJPGCompression->setCurrentText(quality);
        // Stands in for the dialog's selection event: it sets the kind, here 1 for a picture, and
        // fills the preview.
        panel.dsCmDlg_SelChange(path, {source});
        QCOMPARE(panel.TypeOfSelFile(), 1);
        QCOMPARE(panel.frames->currentWidget(), panel.fraBmpPrev);
        QCOMPARE(panel.imgPrev0->pixmap().size(), panel.previewSize());
        const QStringList files = panel.GetSelFiles(m_pics, {source}, m_work);
        // The converted file lies in the work folder; the user's own picture is not the one sent.
        QCOMPARE(files, QStringList{QDir(m_work).filePath(sentName)});
        QImageReader reader(files.first());
        QCOMPARE(reader.size(), size);
        // The format is compared as well, so that a right extension on wrong data is noticed.
        QCOMPARE(reader.format(), bmpBits ? QByteArray("bmp") : QByteArray("jpeg"));
        if (bmpBits) {
            QFile f(files.first());
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QByteArray head = f.read(30);
            // The colour depth of a BMP is a 16-bit little-endian number at offset 28, so the
            // first 30 bytes are enough.
            QCOMPARE(qFromLittleEndian<quint16>(head.constData() + 28), quint16(bmpBits));
        }
        QVERIFY(boxes.shown().empty());
    }

    void severalFilesAreNotConverted() {
        Sy.PhoneType = 9;
        frmMmcOpenControls panel;
        panel.ResetForUpload();
        panel.SetLogoSize(1);
        const QString a = picture(QStringLiteral("x1.bmp"));
        picture(QStringLiteral("x2.bmp"));
        panel.dsCmDlg_SelChange(a, {QStringLiteral("x1.bmp"), QStringLiteral("x2.bmp")});
        // Several files count as kind 0 even when all of them are pictures, and their own paths
        // come back in the given order.
        QCOMPARE(panel.TypeOfSelFile(), 0);
        QCOMPARE(panel.GetSelFiles(m_pics, {"x1.bmp", "x2.bmp"}, m_work),
                 (QStringList{m_pics + "x1.bmp", m_pics + "x2.bmp"}));
    }

    void brokenPicture() {
        MsgBox::Scripted boxes;
        // Two answers: one for the message at the selection, one for the attempt to send the file
        // all the same.
        boxes.answer(MsgBox::Result::Ok);
        boxes.answer(MsgBox::Result::Ok);
        Sy.PhoneType = 9;
        frmMmcOpenControls panel;
        panel.ResetForUpload();
        panel.SetLogoSize(1);
        const QString path = m_pics + QStringLiteral("kaputt.jpg");
        // Starts like a JPG but holds no picture, so the name and the first bytes look right and
        // just the decoding fails.
        writeFile(path, QByteArray("\xFF\xD8\xFF\xE0garbage", 11));
        panel.dsCmDlg_SelChange(path, {QStringLiteral("kaputt.jpg")});
        // value(0) gives an empty string when no box was shown, so the test fails here instead of
        // reading past the end.
        QCOMPARE(boxes.texts().value(0),
                 QStringLiteral("Die Datei ") + path +
                     QStringLiteral(" ist fehlerhaft und kann nicht geladen werden. Sie sollten "
                                    "diese Datei überprüfen und ggf. löschen."));
        // Instead of an empty preview the panel goes back to its description page.
        QCOMPARE(panel.frames->currentWidget(), panel.fraPrevDesc);
        // Confirmed all the same: nothing is sent.
        QVERIFY(panel.GetSelFiles(m_pics, {QStringLiteral("kaputt.jpg")}, m_work).isEmpty());
    }

    void invalidSelection() {
        MsgBox::Scripted boxes;
        boxes.answer(MsgBox::Result::Ok);
        Sy.PhoneType = 9;
        frmMmcOpenControls panel;
        panel.ResetForUpload();
        // The file does not exist in the folder. That gives one message and an empty list, so
        // nothing is sent.
        QVERIFY(panel.GetSelFiles(m_pics, {QStringLiteral("gibtsnicht.bmp")}, m_work).isEmpty());
        QCOMPARE(boxes.texts(),
                 QStringList{QStringLiteral(
                     "Datei wurde nicht im zugehörigen Ordner ausgewählt - Auswahl ungültig.")});
        QCOMPARE(boxes.shown().front().icon, MsgBox::Icon::Information);
    }

    // A picture chosen earlier does not make a later WAV a picture, and a name returned
    // without a selection event is judged by itself.
    void kindFollowsTheReturnedFile() {
        Sy.PhoneType = 9;
        frmMmcOpenControls panel;
        panel.ResetForUpload();
        panel.SetLogoSize(1);
        const QString pic = picture(QStringLiteral("vorher.bmp"));
        panel.dsCmDlg_SelChange(pic, {QStringLiteral("vorher.bmp")});
        const QString wav = m_pics + QStringLiteral("Ton.wav");
        writeFile(wav, "RIFF");
        panel.dsCmDlg_SelChange(wav, {QStringLiteral("Ton.wav")});
        // The WAV selection has to clear the kind 1 left by the picture; otherwise GetSelFiles
        // would try to convert a sound as a picture.
        QCOMPARE(panel.TypeOfSelFile(), 0);
        QCOMPARE(panel.frames->currentWidget(), panel.fraWav);
        QCOMPARE(panel.GetSelFiles(m_pics, {QStringLiteral("Ton.wav")}, m_work), QStringList{wav});

        // The reset forgets the selection, and no new event follows before the files are fetched.
        panel.ResetForUpload();
        QCOMPARE(panel.GetSelFiles(m_pics, {QStringLiteral("Ton.wav")}, m_work), QStringList{wav});
    }

    // The limit belongs to the allowed range: 32000 bytes pass, one more brings the note.
    void midiTooLarge_data() {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("warned");
        QTest::newRow("32000 bytes") << 32000 << false;
        QTest::newRow("32001 bytes") << 32001 << true;
    }
    void midiTooLarge() {
        QFETCH(int, size);
        QFETCH(bool, warned);
        frmMmcOpenControls panel;
        const QString mid = m_pics + QStringLiteral("lied.mid");
        writeFile(mid, QByteArray(size, 'm'));
        panel.dsCmDlg_SelChange(mid, {QStringLiteral("lied.mid")});
        // Kind 2 is a MIDI file; a file that is too large keeps this kind and just gets the note.
        QCOMPARE(panel.TypeOfSelFile(), 2);
        QCOMPARE(!panel.lblMidiToLarge->isHidden(), warned);
        // The start button plays the path kept here, so the selection has to store it even for a
        // file that is too large.
        QCOMPARE(panel.cmdSndStart0Tag, mid);
    }

    void trimSeconds_data() {
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("seconds");
        // 0 means no trimming, so the 20 left in the box must not count without the tick.
        QTest::newRow("not ticked") << false << "20" << 0;
        QTest::newRow("ticked 05") << true << "05" << 5;
        // Text that gives no positive number falls back to the default of 15 instead of 0, which
        // would send the whole sound.
        QTest::newRow("letters: 15") << true << "abc" << 15;
        QTest::newRow("zero: 15") << true << "0" << 15;
    }
    void trimSeconds() {
        QFETCH(bool, ticked);
        QFETCH(QString, text);
        QFETCH(int, seconds);
        frmMmcOpenControls panel;
        panel.chkTrimWav->setChecked(ticked);
        QCOMPARE(panel.cmbTrimWav->isEnabled(), ticked);
        panel.cmbTrimWav->setCurrentText(text);
        QCOMPARE(int(panel.TrimSeconds()), seconds);
    }

    // Both start buttons play the file of the selection; a trimmed preview stops itself. The
    // start button takes no focus: a trim length that leaving the box would refuse is refused
    // there, before anything plays, and stops a preview started before without a trim.
    void trimmedPreview_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("plays");
        QTest::addColumn<bool>("playingBefore");
        QTest::newRow("05: plays and stops") << "05" << true << false;
        QTest::newRow("no number: refused, nothing plays") << "x" << false << false;
        // Here the first start comes before the tick, so the sound runs untrimmed when the wrong
        // length is refused.
        QTest::newRow("no number: refused, the untrimmed preview stops") << "x" << false << true;
    }
    void trimmedPreview() {
        QFETCH(QString, typed);
        QFETCH(bool, plays);
        QFETCH(bool, playingBefore);
        MsgBox::Scripted boxes;
        // Takes the place of real playback and records the paths in played.
        FakeSoundPlayer player;
        frmMmcOpenControls panel;
        const QString wav = m_pics + QStringLiteral("Ton.wav");
        writeFile(wav, "RIFF");
        panel.dsCmDlg_SelChange(wav, {QStringLiteral("Ton.wav")});
        panel.show();
        // Focus is checked below, and that works only in the active window.
        QVERIFY(QTest::qWaitForWindowActive(&panel));
        if (playingBefore) {
            QTest::mouseClick(panel.cmdSndStart[0], Qt::LeftButton);
            QVERIFY(player.isPlaying());
        }
        // The click goes near the left edge, onto the tick box itself; the middle of a wide check
        // box may lie beside its text.
        QTest::mouseClick(panel.chkTrimWav, Qt::LeftButton, {},
                          QPoint(6, panel.chkTrimWav->height() / 2));
        QVERIFY(panel.chkTrimWav->isChecked());
        typeInto(panel.cmbTrimWav->lineEdit(), typed);
        // Queued just for the refused rows; the valid length has to play without a message.
        if (!plays)
            boxes.answer(MsgBox::Result::Ok);
        QTest::mouseClick(panel.cmdSndStart[1], Qt::LeftButton);
        if (!plays) {
            QCOMPARE(boxes.texts(),
                     QStringList{QStringLiteral(
                         "Bitte geben Sie die Sekunden als ganze Zahl größer Null ein.")});
            // The refused start adds nothing: the list holds at most the play from before.
            QCOMPARE(player.played, playingBefore ? QStringList{wav} : QStringList{});
            QVERIFY(!player.isPlaying());
            QVERIFY(!panel.cmdSndStop[0]->isEnabled() && !panel.cmdSndStop[1]->isEnabled());
            // The line edit of an editable combo box hands its focus to the box, so the box is the
            // focus widget.
            QCOMPARE(QApplication::focusWidget(), panel.cmbTrimWav);
            // The wrong text is selected, so the next key replaces it.
            QCOMPARE(panel.cmbTrimWav->lineEdit()->selectedText(), typed);
            return;
        }
        QCOMPARE(player.played, QStringList{wav});
        QVERIFY(panel.cmdSndStop[0]->isEnabled() && panel.cmdSndStop[1]->isEnabled());
        QVERIFY(panel.tmrStopWav->isActive());
        // Keeps the event loop running until the stop timer has fired; a plain check would come
        // too early.
        QTRY_VERIFY(!panel.cmdSndStop[0]->isEnabled());
        QVERIFY(!panel.cmdSndStop[1]->isEnabled());
        QVERIFY(!player.isPlaying());
        QCOMPARE(boxes.texts(), QStringList{});
    }

    // The real dialog hosts the panel beside its list; cancelled, it hands back nothing,
    // and the panel survives it for the next upload.
    // The dialog opens in a temporary folder: as short as "/tmp/…" or as long as a login with
    // libpam-tmpdir makes it; the room the dialog gives does not depend on it.
    void realDialogHostsThePanel_data() {
        // The first row opens the folder made in initTestCase, the second a deeper one, so both a
        // short and a long path are measured.
        QTest::addColumn<QString>("folder");
        QTest::newRow("short temporary folder") << "pics";
        QTest::newRow("TMPDIR=/tmp/user/1001")
            << "user/1001/handsetfs_test_uploadpanel-Xb3kQz/pics";
    }
    void realDialogHostsThePanel() {
        QFETCH(QString, folder);
        Sy.PhoneType = 9;
        frmMmcOpenControls panel;
        panel.ResetForUpload();
        panel.SetLogoSize(1);
        const QString dir = m_dir.filePath(folder) + QLatin1Char('/');
        QVERIFY(QDir().mkpath(dir));
        const QString shown = picture(QStringLiteral("Auswahl.jpg"));
        // In the short row source and target are the same file, and QFile::copy refuses a target
        // that exists.
        if (dir != m_pics)
            QVERIFY(QFile::copy(shown, dir + QStringLiteral("Auswahl.jpg")));
        OpenPanelRequest request;
        request.title = QStringLiteral("Datei auf zum Telefon übertragen");
        request.dir = dir;
        request.filter =
            AnyCaseFilter(QStringLiteral("Bilder"), {QStringLiteral("bmp"), QStringLiteral("jpg")});
        request.acceptLabel = QStringLiteral("Übertragen");
        bool panelInside = false;
        QStringList room;
        whenFileDialogShows([&](QFileDialog& dlg) {
            // Taken while the dialog is open, because the panel is handed back before
            // openWithPanel returns.
            panelInside = dlg.isAncestorOf(&panel) && panel.isVisible();
            room = roomIn(dlg, panel);
            // The close comes a little later, from the event loop. With the dialog as context the
            // timer is dropped if the dialog is gone by then.
            QTimer::singleShot(100, &dlg, [&dlg] { static_cast<QDialog&>(dlg).reject(); });
        });
        const OpenPanelAnswer answer = FileDialogs::instance().openWithPanel(
            nullptr, request, &panel, [&panel](const QString& p, const QStringList& names) {
                panel.dsCmDlg_SelChange(p, names);
            });
        QVERIFY(panelInside);
        QCOMPARE(room, QStringList());
        QVERIFY(answer.cancelled);
        QVERIFY(answer.names.isEmpty());
        // The panel is a local of this test. If the dialog were still its parent, it could be
        // deleted with the dialog and then once more here.
        QVERIFY(panel.parent() == nullptr);
    }

    // A refused trim length does not hold up leaving the dialog: Escape, its Cancel and the
    // window's close button end it without a word.
    void cancellingTheDialogChecksNothing_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("Escape") << "Escape";
        QTest::newRow("Cancel clicked") << "Cancel clicked";
        QTest::newRow("window closed") << "window closed";
    }
    void cancellingTheDialogChecksNothing() {
        QFETCH(QString, how);
        MsgBox::Scripted boxes; // fails the test on any message
        FakeSoundPlayer player;
        Sy.PhoneType = 9;
        frmMmcOpenControls panel;
        panel.ResetForUpload();
        const QString wav = m_pics + QStringLiteral("Ton.wav");
        writeFile(wav, "RIFF");
        OpenPanelRequest request;
        request.title = QStringLiteral("Datei auf zum Telefon übertragen");
        request.dir = m_pics;
        request.filter = AnyCaseFilter(QStringLiteral("Audio"), {QStringLiteral("wav")});
        // Set as the last step below. A failed check leaves just the lambda, so without this flag
        // the rest of the test would go on as if it had been driven.
        bool driven = false;
        whenFileDialogShows([&](QFileDialog& shown) {
            QFileDialog* dlg = &shown;
            // Whatever fails below, the dialog ends.
            auto end = qScopeGuard([dlg] {
                if (dlg->isVisible())
                    dlg->reject();
            });
            QApplication::setActiveWindow(dlg);
            auto* list = dlg->findChild<QListView*>(QStringLiteral("listView"));
            // The model gives the row of the file by its path. It reads the folder in the
            // background, hence the wait for a rectangle with a height.
            auto* files = dlg->findChild<QFileSystemModel*>();
            QVERIFY(list && files);
            QTRY_VERIFY(list->visualRect(files->index(wav)).height() > 0);
            // The click on the row triggers the selection event, and that brings up the sound page
            // with the trim box.
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                              list->visualRect(files->index(wav)).center());
            QTRY_VERIFY(panel.cmbTrimWav->isVisible());
            QTest::mouseClick(panel.chkTrimWav, Qt::LeftButton, {},
                              QPoint(6, panel.chkTrimWav->height() / 2));
            QVERIFY(panel.cmbTrimWav->isEnabled());
            QLineEdit* trim = panel.cmbTrimWav->lineEdit();
            QTest::mouseClick(trim, Qt::LeftButton);
            // Select all, then type: "x" replaces the text instead of being added to it.
            QTest::keyClick(trim, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(trim, QStringLiteral("x"));
            QCOMPARE(panel.cmbTrimWav->currentText(), QStringLiteral("x"));
            // The focus has to be in the trim box; otherwise ending the dialog would not mean
            // leaving the box, and the test would prove nothing.
            QCOMPARE(QApplication::focusWidget(), panel.cmbTrimWav);
            // The three ways take different paths: a key sent to the trim box, a click that would
            // move the focus, and a close of the window itself.
            if (how == QLatin1String("Escape"))
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            else if (how == QLatin1String("Cancel clicked"))
                QTest::mouseClick(
                    dlg->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel),
                    Qt::LeftButton);
            else
                dlg->windowHandle()->close();
            driven = true;
        });
        const OpenPanelAnswer answer = FileDialogs::instance().openWithPanel(
            nullptr, request, &panel, {[&panel](const QString& p, const QStringList& names) {
                panel.dsCmDlg_SelChange(p, names);
            }});
        QVERIFY(driven);
        // A message posted for later would slip past the check below, so queued work is finished
        // first.
        QVERIFY(queuedWorkDone());
        QVERIFY(answer.cancelled);
        QCOMPARE(boxes.texts(), QStringList{});
    }

    // Return in the trim box would press the dialog's Übertragen: a refused length is told
    // first and the dialog stays open with the focus in the box.
    void returnInTheTrimBoxChecksIt() {
        MsgBox::Scripted boxes;
        FakeSoundPlayer player;
        Sy.PhoneType = 9;
        frmMmcOpenControls panel;
        panel.ResetForUpload();
        const QString wav = m_pics + QStringLiteral("Ton.wav");
        writeFile(wav, "RIFF");
        OpenPanelRequest request;
        request.title = QStringLiteral("Datei auf zum Telefon übertragen");
        request.dir = m_pics;
        request.filter = AnyCaseFilter(QStringLiteral("Audio"), {QStringLiteral("wav")});
        bool driven = false;
        whenFileDialogShows([&](QFileDialog& shown) {
            QFileDialog* dlg = &shown;
            // This is also how the dialog ends when all goes well: it is still open after the last
            // check, so the guard rejects it and the answer is cancelled.
            auto end = qScopeGuard([dlg] {
                if (dlg->isVisible())
                    dlg->reject();
            });
            QApplication::setActiveWindow(dlg);
            auto* list = dlg->findChild<QListView*>(QStringLiteral("listView"));
            auto* files = dlg->findChild<QFileSystemModel*>();
            QVERIFY(list && files);
            QTRY_VERIFY(list->visualRect(files->index(wav)).height() > 0);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                              list->visualRect(files->index(wav)).center());
            QTRY_VERIFY(panel.cmbTrimWav->isVisible());
            QTest::mouseClick(panel.chkTrimWav, Qt::LeftButton, {},
                              QPoint(6, panel.chkTrimWav->height() / 2));
            typeInto(panel.cmbTrimWav->lineEdit(), QStringLiteral("x"));
            // Queued right before the key, so that the answer belongs to the message Return brings
            // up and not to one shown earlier.
            boxes.answer(MsgBox::Result::Ok);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            // The outcome is read after the queued work is done, not straight after the key.
            QVERIFY(queuedWorkDone());
            QCOMPARE(boxes.texts(),
                     QStringList{QStringLiteral(
                         "Bitte geben Sie die Sekunden als ganze Zahl größer Null ein.")});
            // Return must neither accept nor close the dialog while the length is wrong.
            QVERIFY(dlg->isVisible());
            QCOMPARE(QApplication::focusWidget(), panel.cmbTrimWav);
            driven = true;
        });
        const OpenPanelAnswer answer = FileDialogs::instance().openWithPanel(
            nullptr, request, &panel, {[&panel](const QString& p, const QStringList& names) {
                panel.dsCmDlg_SelChange(p, names);
            }});
        QVERIFY(driven);
        QVERIFY(answer.cancelled);
    }

    // Letters become a pair of both cases, digits stay as they are: wav gives [wW][aA][vV], while
    // 722 is unchanged. So TON.WAV is found as well.
    void anyCaseFilter() {
        QCOMPARE(
            AnyCaseFilter(QStringLiteral("Audio"), {QStringLiteral("wav"), QStringLiteral("722")}),
            QStringLiteral("Audio (*.[wW][aA][vV] *.722)"));
    }

    void previewOfAnUnplayableKind() {
        MsgBox::Scripted boxes;
        boxes.answer(MsgBox::Result::Ok);
        FakeSoundPlayer player;
        frmMmcOpenControls panel;
        // The path is set directly, without a selection event, so just the start button's own
        // check is tested.
        panel.cmdSndStart0Tag = m_pics + QStringLiteral("x.722");
        panel.cmdSndStart_Click();
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral(
                                    "Diese Datei kann in der Vorschau nicht geöffnet werden.")});
        // The file is refused before it reaches the player.
        QVERIFY(player.played.isEmpty());
    }
};

// As the class is defined in this source file, its moc code is included after it.
QTEST_MAIN(TestUploadPanel)
#include "test_uploadpanel.moc"
