// Placed into an installed Korvo's program folder by test_install.py: asks the same code the
// program asks where its data and helpers are, and runs the HTML export's template check on
// the default template, as the installed program would. Prints one "what=answer" per line.

#include "exportjobs.h"
#include "exportsettings.h"
#include "help.h"
#include "msgbox.h"
#include "paths.h"
#include "registrystore.h"
#include "settings/sy.h"
#include "soundconversion.h"
#include "startup/startup.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTranslator>
#include <cstdio>

namespace {

void say(const char* what, const QString& answer) {
    std::printf("%s=%s\n", what, qPrintable(answer));
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QTemporaryDir dir;
    RegistryStore::setFileForTests(dir.filePath(QStringLiteral("registry.ini")));
    Sy.Paths.Storage = dir.filePath(QStringLiteral("storage"));
    Sy.Paths.DefUserExpRoot = dir.path();
    Sy.Paths.Exe = Paths::programFolder(); // as the start-up sets it
    QDir().mkpath(Sy.Paths.Storage + QStringLiteral("/config"));
    MsgBox::Scripted boxes;

    say("program", Paths::programFolder());
    say("data", Paths::dataFolder());
    const ExportSettings s =
        LoadExportSettings(QStringLiteral("lvwTB"), QStringLiteral("Telefonbuch"), {1}, {}, 0);
    say("template", s.htmlTemplatePath);
    HtmlJob job{dir.filePath(QStringLiteral("out.html")), s.htmlTemplatePath,
                QStringLiteral("Telefonbuch")};
    ExportList list;
    list.name = QStringLiteral("lvwTB");
    list.headers = {QStringLiteral("Name")};
    list.rows = {{{QStringLiteral("Anna")}, true}};
    ExportChoice choice;
    choice.columns = {1};
    const bool exported = Export2Html(job, list, choice, {});
    say("html-export", exported ? QStringLiteral("written") : boxes.texts().join(u'|'));
    say("help", Help::pageFor(0));
    say("g722enc", G722EncoderProgram());
    say("quaver", QDir(Sy.Paths.Exe).filePath(QStringLiteral("quaver")));
    QTranslator qtTexts;
    say("qt-german", LoadQtGermanTexts(qtTexts) ? qtTexts.filePath() : QString());
    return 0;
}
