// Separator guess of import files, against a plain re-count of the same rule; and the cell
// checks the import runs on text from those files.
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include "text/cp1252.h"
#include "text/mdlkonverter.h"

// The hourglass needs a GUI; this build has none.
ScopedWaitCursor::ScopedWaitCursor() : m_set(false) {}
ScopedWaitCursor::~ScopedWaitCursor() = default;

namespace {

// Kept from one input to the next: -1 means the memory file is not made yet, and g_path is set
// together with it.
int g_fd = -1;
QString g_path;

// Resumes the search behind the inserted text, so a replacement is never scanned again. The text
// searched for must not be empty, or the loop would not end.
std::string replaceAll(std::string s, const std::string& from, const std::string& to) {
    size_t at = 0;
    while ((at = s.find(from, at)) != std::string::npos) {
        s.replace(at, from.size(), to);
        at += to.size();
    }
    return s;
}

// The first four lines (CR, CR LF or LF ends one), joined.
std::string firstFourLines(const uint8_t* data, size_t size) {
    std::string s(reinterpret_cast<const char*>(data), size);
    // CR LF goes first; the other way round, one CR LF would become two line ends and use up two
    // of the four lines.
    s = replaceAll(replaceAll(s, "\r\n", "\n"), "\r", "\n");
    std::string joined;
    size_t begin = 0;
    // After a closing line break begin equals the size; substr then yields an empty line and the
    // loop stops.
    for (int line = 0; line < 4 && begin <= s.size(); ++line) {
        const size_t end = s.find('\n', begin);
        joined += s.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        if (end == std::string::npos)
            break;
        begin = end + 1;
    }
    return joined;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (g_fd < 0) {
        g_fd = memfd_create("csvsep", 0);
        if (g_fd < 0)
            abort();
        g_path = QStringLiteral("/proc/self/fd/%1").arg(g_fd);
    }
    // Emptied first, so a short input does not keep the tail of a longer one before it.
    if (ftruncate(g_fd, 0) != 0 || pwrite(g_fd, data, size, 0) != static_cast<ssize_t>(size))
        abort();

    bool quoted = true;
    const QString separator = DetectCsvSeparator(g_path, quoted);

    const std::string head = firstFourLines(data, size);
    long c = 0, s = 0, t = 0, q = 0;
    for (char ch : head) {
        c += ch == ',';
        s += ch == ';';
        t += ch == '\t';
        q += ch == '"';
    }
    QString expected;
    bool expectedQuoted = false;
    // A comma must beat the semicolons but may tie with the tabs: c=2, s=1, t=2 gives a comma.
    // With c=1, s=2, t=2 the next branch picks the tab.
    if (c > s && t <= c) {
        expected = QStringLiteral(",");
        expectedQuoted = q > c;
    } else if (t > c && t >= s) {
        expected = QStringLiteral("\t");
        expectedQuoted = q > t;
    } else {
        expected = QStringLiteral(";");
        // Only here does a tie count as quoted: an empty input has q=0 and s=0 and expects ";"
        // with true.
        expectedQuoted = q >= s;
    }
    if (separator != expected || quoted != expectedQuoted) {
        fprintf(stderr, "got %s/%d, expected %s/%d\n", qPrintable(separator), quoted,
                qPrintable(expected), expectedQuoted);
        abort();
    }

    const QString cell = cp1252::toUnicode(QByteArray(
        reinterpret_cast<const char*>(data), static_cast<qsizetype>(std::min<size_t>(size, 64))));
    QDateTime date;
    TryParseDate(cell, date);
    IsPositiveInteger(cell);
    IsNonNegativeInteger(cell);
    return 0;
}
