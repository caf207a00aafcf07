// Preview rebuilds of the import window on a large file against a straightforward reference
// of the same rules (re-read, nested comparison upper-casing each pair, one insertion per
// row), measured in the same run. Prints times and ratios; the goal is a first preview at
// least 30x the reference for both files. Exits 1 when the results differ or a goal is missed.
// Then the peak memory of reading and showing a file at the size cap, against its size.

#include "bench.h"
#include "filedialogs.h"
#include "fixtures/importhost.h"
#include "frmimportpb.h"
#include "importfile.h"
#include "importrules.h"
#include "settings/sy.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <algorithm>
#include <cstdio>
#include <utility>

namespace {

const int kRows = bench::size(30000, 600);
const int kExisting = bench::size(500, 10);
const int kRounds = bench::size(3, 1);

QByteArray generate(bool vcf, ListsOnlyImportHost& host) {
    QByteArray out = vcf ? "\"Nachname\",\"Vorname\",\"Telefon\",\"Tel. (Mobil)\",\"Tel. (Büro)\","
                           "\"Email\",\"Jahrestag\"\r\n"
                         : "\"Name\",\"Nummer\",\"Jahrestag\"\r\n";
    for (int i = 0; i < kRows; ++i) {
        const QByteArray n = QByteArray::number(i);
        if (vcf)
            out += "\"Nachname" + n + "\",\"Vorname\",\"+4989" + n + "\",\"0171" + n +
                   "\",\"\",\"user" + n + "@example.org\",\"17.05.1970 08:30\"\r\n";
        else
            out += "\"Name " + n + "\",\"+4989" + n + "\",\"24.12 18:00\"\r\n";
    }
    // Every 60th file row is already in the main list, in another letter case: half of them
    // as the first rebuild shows them, half with the outside-line digit of the second.
    for (int k = 0; k < kExisting; ++k) {
        const QString n = QString::number(k * 60);
        const QString amt = k % 2 ? QStringLiteral("0") : QString();
        if (vcf)
            host.vcf << QStringList{"NACHNAME" + n, "VORNAME", amt + "+4989" + n, amt + "0171" + n,
                                    ""};
        else
            host.tb << QStringList{"NAME " + n, amt + "089" + n, "", "", "", ""};
    }
    return out;
}

// The rules as written: everything again on each rebuild.
QList<PreviewRow> reference(const QString& path, PreviewKind kind, const FileMapping& mapping,
                            const RuleOptions& options, const QList<QStringList>& existing,
                            QTreeWidget& list) {
    ImportFile::Table table;
    ImportFile::ReadTable(path, u',', QStringLiteral("\""), table);
    QList<PreviewRow> rows = RowsFromTable(table, kind, mapping);
    ApplyRules(rows, kind, options);
    const QList<int> cols = kind == PreviewKind::Vcf ? QList<int>{2, 3, 4, 1, 0} : QList<int>{1, 0};
    for (PreviewRow& row : rows) {
        for (const QStringList& e : existing) {
            bool equal = true;
            for (const int c : cols)
                equal = equal && CompareUpper(row.cells[c]) == CompareUpper(e.value(c));
            if (equal) {
                SetItemColor(row, CellColor::Green);
                row.checked = false;
            }
        }
    }
    SelectAll(rows, kind);
    list.clear();
    for (const PreviewRow& row : rows) {
        auto* item = new QTreeWidgetItem;
        for (int c = 0; c < ColumnCount(kind); ++c)
            item->setText(c, row.cells[c]);
        item->setCheckState(0, row.checked ? Qt::Checked : Qt::Unchecked);
        list.addTopLevelItem(item);
    }
    return rows;
}

bool sameMarks(const QList<PreviewRow>& a, const QList<PreviewRow>& b) {
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        if (a[i].checked != b[i].checked || a[i].colors != b[i].colors || a[i].cells != b[i].cells)
            return false;
    }
    return true;
}

// A memory figure of the process in KiB: "VmHWM" the peak since the last reset, "VmRSS" now.
long statusKiB(const QByteArray& key) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key + ':'))
            return line.mid(key.size() + 1).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// Starts a new peak at the present size (Linux: clear_refs 5).
void resetPeak() {
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

// A file just under the size cap and within the row limit: 7 quoted fields, about 500 bytes
// a row.
QByteArray largestFile() {
    QByteArray out = "\"Nachname\",\"Vorname\",\"Telefon\",\"Tel. (Mobil)\",\"Tel. (Büro)\","
                     "\"Email\",\"Jahrestag\"\r\n";
    const QByteArray filler(420, 'x');
    for (int i = 0; out.size() + 520 < ImportFile::kMaxFileBytes && i < ImportFile::kMaxRows - 1;
         ++i) {
        const QByteArray n = QByteArray::number(i);
        out += "\"Nachname" + n + "\",\"Vorname\",\"+4989" + n + "\",\"0171" + n + "\",\"\",\"" +
               filler + "@example.org\",\"17.05.1970 08:30\"\r\n";
    }
    return out;
}

// Peak memory of reading the largest file, and of showing it in the window, against its size.
void reportPeakMemory(const QString& path) {
    const QByteArray bytes = largestFile();
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    f.close();
    const double size = bytes.size() / 1024.0;
    resetPeak();
    long base = statusKiB("VmRSS");
    {
        ImportFile::Table table;
        ImportFile::ReadTable(path, u',', QStringLiteral("\""), table);
        std::printf("largest file: %.1f MiB, %d rows\n", size / 1024, int(table.rowCount()));
    }
    const long read = statusKiB("VmHWM") - base;
    std::printf("  reading:          peak %7.1f MiB above the start, %4.1fx the file\n",
                read / 1024.0, read / size);
    Sy.PhoneType = 8;
    ListsOnlyImportHost host;
    resetPeak();
    base = statusKiB("VmRSS");
    {
        frmImportPb window(host, 0, ImportDestination::PhoneBook);
        ScriptedFileDialogs dialogs;
        dialogs.answer({path});
        window.mnuOpen_Sel_Click(0);
    }
    const long shown = statusKiB("VmHWM") - base;
    std::printf("  import window:    peak %7.1f MiB above the start, %4.1fx the file\n",
                shown / 1024.0, shown / size);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QTemporaryDir dir;
    Sy.Paths.Storage = dir.filePath("storage");
    QDir().mkpath(Sy.Paths.Storage + "/config");
    bool allEqual = true;
    double worst = 0;
    double worstFirstRatio = 1e300;
    for (const bool vcf : {false, true}) {
        Sy.PhoneType = vcf ? 8 : 3;
        ListsOnlyImportHost host;
        const QString path = dir.filePath(vcf ? "vcf.csv" : "pb.csv");
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(generate(vcf, host));
        f.close();
        const PreviewKind kind = vcf ? PreviewKind::Vcf : PreviewKind::OneNumber;

        FileMapping mapping;
        mapping.column = vcf ? std::array<int, 7>{0, 1, 2, 3, 4, 5, 6}
                             : std::array<int, 7>{0, 1, 2, -1, -1, -1, -1};
        RuleOptions options;
        options.countryRule = !vcf;
        const QList<QStringList> existing = vcf ? host.vcf : host.tb;
        QList<PreviewRow> ours;
        QList<PreviewRow> theirs;
        // A file opened in a new window, then an option change that rebuilds.
        const auto oursOnce = [&] {
            frmImportPb window(host, 0, ImportDestination::PhoneBook);
            ScriptedFileDialogs dialogs;
            dialogs.answer({path});
            QElapsedTimer t;
            t.start();
            window.mnuOpen_Sel_Click(0);
            const double first = t.nsecsElapsed() / 1e6;
            t.restart();
            window.rules->chkAmt->setChecked(true);
            const double changed = t.nsecsElapsed() / 1e6;
            ours = window.previewRows();
            return std::pair{first, changed};
        };
        const auto referenceOnce = [&] {
            RuleOptions changedOptions = options;
            changedOptions.amt = true;
            QTreeWidget list;
            list.setColumnCount(ColumnCount(kind));
            QElapsedTimer t;
            t.start();
            reference(path, kind, mapping, options, existing, list);
            const double first = t.nsecsElapsed() / 1e6;
            t.restart();
            theirs = reference(path, kind, mapping, changedOptions, existing, list);
            const double changed = t.nsecsElapsed() / 1e6;
            return std::pair{first, changed};
        };
        // Both warmed once, then in turns, the best of each kept: the ratio compares the two
        // ways, not a cold heap against a warm one.
        oursOnce();
        referenceOnce();
        double first = 1e300, changed = 1e300, refFirst = 1e300, refChanged = 1e300;
        for (int round = 0; round < kRounds; ++round) {
            const auto [o1, o2] = oursOnce();
            const auto [r1, r2] = referenceOnce();
            first = std::min(first, o1);
            changed = std::min(changed, o2);
            refFirst = std::min(refFirst, r1);
            refChanged = std::min(refChanged, r2);
        }

        const bool equal = sameMarks(ours, theirs);
        int green = 0;
        for (const PreviewRow& r : ours)
            green += IsItemGreen(r) ? 1 : 0;
        allEqual = allEqual && equal;
        worst = std::max({worst, first, changed});
        worstFirstRatio = std::min(worstFirstRatio, refFirst / first);
        std::printf("%s preview, %d rows against %d entries (%d green)\n",
                    vcf ? "vCard" : "one-number", int(ours.size()), kExisting, green);
        std::printf("  first rebuild:   %8.1f ms   reference %8.1f ms   ratio %5.1fx\n", first,
                    refFirst, refFirst / first);
        std::printf("  option change:   %8.1f ms   reference %8.1f ms   ratio %5.1fx\n", changed,
                    refChanged, refChanged / changed);
        std::printf("  colours and marks equal to the reference: %s\n", equal ? "yes" : "NO");
    }
    const bool fast = worstFirstRatio >= 30;
    std::printf("first preview at least %.1fx the reference (goal: 30x): %s\n", worstFirstRatio,
                fast ? "met" : "missed");
    std::printf("slowest rebuild %.1f ms (goal: under 1000 ms): %s\n", worst,
                worst < 1000 ? "met" : "missed");
    reportPeakMemory(dir.filePath("largest.csv"));
    return allEqual && fast && worst < 1000 ? 0 : 1;
}
