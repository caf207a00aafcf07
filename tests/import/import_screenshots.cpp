// Pictures of the import window for a person to look at: a file preview of the one-number
// phone book with red and green rows, large and at the size the window opens with; an
// address-book preview of the vCard phone book, large, and for type 9 as it opens and at its
// smallest; the address book's name rules of the one-number phone book at their smallest.
//   import_screenshots <folder>   writes import-file.png, import-opening.png,
//                                 import-vcard.png, import-vcard-opening.png,
//                                 import-vcard-smallest.png and import-addressbook-smallest.png
//                                 there

#include "addressbook.h"
#include "filedialogs.h"
#include "fixtures/importhost.h"
#include "frmimportpb.h"
#include "settings/sy.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <cstdio>
#include <optional>

namespace {
// `size` empty: the size the window opens with.
bool save(QWidget& w, const QString& path, QSize size = QSize(900, 700)) {
    if (size.isValid())
        w.resize(size);
    w.show();
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
    const bool ok = w.grab().save(path);
    std::printf("%s %s\n", ok ? "written" : "FAILED", qPrintable(path));
    return ok;
}
} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(out);
    QTemporaryDir dir;
    Sy.Paths.Storage = dir.filePath("storage");
    QDir().mkpath(Sy.Paths.Storage + "/config");

    Sy.PhoneType = 3;
    const QString csv = dir.filePath("kontakte.csv");
    QFile f(csv);
    f.open(QIODevice::WriteOnly);
    f.write("Name;Nummer;Jahrestag\r\nBerg Lena;+49 89 1234567;24.12 18:00\r\n"
            "Schmidt Karl;0171 2345678;\r\nMaximiliane Mustermann-Lang;+43 1 555;5.3 9:00\r\n"
            "Yilmaz Deniz;030 7654321;\r\nNur Name;;\r\nFranke Ute;+49 911 4711;\r\n");
    f.close();
    ListsOnlyImportHost pb;
    pb.used = QStringLiteral("12");
    pb.tb = {{"BERG LENA", "0891234567", "", "", "", ""}, {"Franke Ute", "09114711"}};
    bool ok = true;
    {
        frmImportPb w(pb, 0, ImportDestination::PhoneBook);
        ScriptedFileDialogs dialogs;
        dialogs.answer({csv});
        w.mnuOpen_Sel_Click(0);
        ok = save(w, out + "/import-file.png") && ok;
    }
    {
        frmImportPb w(pb, 0, ImportDestination::PhoneBook);
        ScriptedFileDialogs dialogs;
        dialogs.answer({csv});
        w.mnuOpen_Sel_Click(0);
        ok = save(w, out + "/import-opening.png", QSize()) && ok;
    }

    Sy.PhoneType = 8;
    AddressBook::MemoryLibrary lib;
    lib.entries = AddressBook::ParseVcards(
        "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Berg;Lena;;;\r\nTEL;TYPE=HOME:089 1234\r\n"
        "TEL;TYPE=CELL:0171 999\r\nEMAIL:lena@example.org\r\nBDAY:1985-12-24\r\nEND:VCARD\r\n"
        "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Zimmer;Ute;;;\r\nTEL;TYPE=WORK:030 777\r\n"
        "EMAIL:ute.zimmer@example.org\r\nEND:VCARD\r\n"
        "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Ohne Nummer;Anna;;;\r\nEND:VCARD\r\n"
        "BEGIN:VCARD\r\nVERSION:4.0\r\nN:Müller-Lüdenscheidt;Johann-Sebastian;;;\r\n"
        "TEL;TYPE=cell:tel:+49-171-5550000\r\nEND:VCARD\r\n");
    AddressBook::Library::setInstance(&lib);
    ListsOnlyImportHost vcf;
    vcf.used = QStringLiteral("12");
    vcf.vcf = {{"Zimmer", "Ute", "", "", "030777"}};
    const auto vcard = [&](const QString& name, std::optional<QSize> size) {
        frmImportPb w(vcf, 1, ImportDestination::PhoneBook);
        w.show();
        for (int i = 0; i < 50 && w.preview->lvwVCF->topLevelItemCount() == 0; ++i)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        ok = save(w, out + name, size.value_or(w.minimumSize())) && ok;
    };
    vcard("/import-vcard.png", QSize(900, 700));
    Sy.PhoneType = 9;
    vcard("/import-vcard-opening.png", QSize());
    vcard("/import-vcard-smallest.png", std::nullopt);

    Sy.PhoneType = 3;
    {
        frmImportPb w(pb, 1, ImportDestination::PhoneBook);
        ok = save(w, out + "/import-addressbook-smallest.png", w.minimumSize()) && ok;
    }
    AddressBook::Library::setInstance(nullptr);
    return ok ? 0 : 1;
}
