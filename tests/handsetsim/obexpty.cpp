// A simulated handset with its OBEX server on a pseudo-terminal, for checks with outside
// clients. Prints the terminal's path, serves until its standard input closes, then
// reports the files it holds and any violations on standard output.

#include "obexserver.h"
#include "simhandset.h"
#include "simpty.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace {

// Prints the tree depth first, each folder ahead of its contents. The root passed in is never
// printed itself: with an empty path its children start their paths without a slash, so a file in
// a folder comes out as "file Bilder/a.jpg 8".
void dump(const SimNode* node, const QString& path) {
    for (const auto& c : node->children) {
        const QString p = path.isEmpty() ? c->name : path + u'/' + c->name;
        if (c->folder) {
            std::printf("folder %s\n", qPrintable(p));
            dump(c.get(), p);
        } else {
            std::printf("file %s %lld\n", qPrintable(p), static_cast<long long>(c->data.size()));
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    SimConfig cfg;
    cfg.phoneType = 9;
    // Outside clients pick their own line speed.
    cfg.speeds = {9600, 19200, 57600, 115200};
    SimHandset handset(cfg);
    ObexServer server;
    server.config().connectionId = 1;
    server.addDemoContent();
    const QStringList args = app.arguments();
    // The option counts only when a value follows it; a trailing --max leaves the configured
    // packet size alone.
    if (const qsizetype i = args.indexOf(QStringLiteral("--max")); i >= 0 && i + 1 < args.size())
        server.config().maxPacket = quint16(args[i + 1].toUInt());
    handset.setDataPeer(&server);

    SimPty pty(handset);
    QString error;
    if (!pty.open(&error)) {
        std::fprintf(stderr, "obexpty: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("%s\n", qPrintable(pty.slavePath()));
    // Into a pipe, stdout is buffered in blocks, so without this flush a waiting script would not
    // see the path until exit.
    std::fflush(stdout);

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&input] {
        char buf[64];
        // Bytes that arrive are thrown away; only end of input (0) or a read error (-1) ends the
        // run. The notifier goes off first because a closed input stays readable and would fire
        // again.
        if (::read(STDIN_FILENO, buf, sizeof buf) <= 0) {
            input.setEnabled(false);
            QCoreApplication::quit();
        }
    });
    app.exec();

    if (args.contains(QStringLiteral("--trace"))) {
        const auto& in = server.packets();
        const auto& out = server.replies();
        // Requests and replies are paired by index; where one list is shorter, its side prints
        // empty.
        for (qsizetype i = 0; i < std::max(in.size(), out.size()); ++i)
            std::fprintf(stderr, "> %s\n< %s\n",
                         i < in.size() ? in[i].left(48).toHex(' ').constData() : "",
                         i < out.size() ? out[i].left(48).toHex(' ').constData() : "");
    }
    dump(server.fs().root(), {});
    std::printf("data-mode %d\n", handset.inDataMode() ? 1 : 0);
    for (const QString& v : server.violations())
        std::printf("violation %s\n", qPrintable(v));
    std::fflush(stdout);
    return 0;
}
