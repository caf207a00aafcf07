#pragma once
// What the export tests share: a private storage and documents folder, scripted message
// boxes, file dialogs and launcher, recording sinks, lists built from tables,
// and the independent readers of tests/export/readback.py.

#include "exportjobs.h"
#include "filedialogs.h"
#include "fixtures/recordingsinks.h"
#include "fixtures/testclock.h"
#include "launcher.h"
#include "msgbox.h"
#include "settings/sy.h"
#include "timebase.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

struct ExportFixture {
    TestClock clock;
    QTemporaryDir dir;
    MsgBox::Scripted boxes;
    ScriptedFileDialogs dialogs;
    FakeLauncher launcher;

    ExportFixture() {
        Sy = SystemRecord{};
        Sy.Paths.Storage = dir.filePath(QStringLiteral("storage"));
        Sy.Paths.DefUserExpRoot = dir.filePath(QStringLiteral("documents"));
        Sy.Paths.Exe = dir.filePath(QStringLiteral("program"));
        QDir().mkpath(Sy.Paths.Storage + QStringLiteral("/config"));
        QDir().mkpath(Sy.Paths.DefUserExpRoot);
    }

    QString path(const QString& name) const { return dir.filePath(name); }
    void write(const QString& file, const QByteArray& bytes) const {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    static QByteArray read(const QString& file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

// A list from header texts and rows; a row whose first cell starts with "*" is marked (the
// "*" is not part of the text).
inline ExportList makeList(const QString& name, const QStringList& headers,
                           const QList<QStringList>& rows) {
    ExportList list;
    list.name = name;
    list.headers = headers;
    for (QStringList cells : rows) {
        ExportList::Row row;
        if (!cells.isEmpty() && cells[0].startsWith(QLatin1Char('*'))) {
            row.selected = true;
            cells[0].remove(0, 1);
        }
        row.cells = cells;
        list.rows << row;
    }
    return list;
}

// readback.py's JSON for a file; fails the test when the reader fails.
inline QJsonDocument readBack(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            QStringList{QStringLiteral(KORVO_SOURCE_DIR "/tests/export/readback.py")} + args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        qWarning("readback.py %s failed: %s", qPrintable(args.join(QLatin1Char(' '))),
                 p.readAllStandardError().constData());
        return QJsonDocument();
    }
    return QJsonDocument::fromJson(p.readAllStandardOutput());
}

inline QList<QStringList> jsonRows(const QJsonArray& rows) {
    QList<QStringList> out;
    for (const QJsonValue& r : rows) {
        QStringList cells;
        for (const QJsonValue& c : r.toArray())
            cells << (c.isNull() ? QString() : c.toString());
        out << cells;
    }
    return out;
}
