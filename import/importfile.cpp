#include "importfile.h"

#include "text/cp1252.h"

#include <QFile>
#include <QFileInfo>

namespace ImportFile {

QString DecodeText(const QByteArray& bytes) {
    return cp1252::fromUtf8OrCp1252(bytes);
}

QStringList SplitLines(const QString& text) {
    QStringList lines;
    QString current;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == u'\r' || c == u'\n') {
            lines << current;
            current.clear();
            if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n')
                ++i;
            continue;
        }
        current += c;
    }
    if (!current.isEmpty())
        lines << current;
    return lines;
}

bool IsQuotedMode(const QString& enclosing) {
    return enclosing == QLatin1String("\"");
}

QList<QStringList> SplitQuotedRecords(const QString& text, QChar sep, int maxRecords) {
    QList<QStringList> records;
    QStringList fields;
    QString field;
    bool quoted = false;
    bool content = false; // the record's raw text is not empty
    const qsizetype n = text.size();
    auto endRecord = [&] {
        fields << field;
        field.clear();
        if (content)
            records << fields;
        fields.clear();
        content = false;
    };
    bool atFieldStart = true;
    for (qsizetype i = 0; i < n; ++i) {
        if (maxRecords >= 0 && records.size() >= maxRecords)
            return records;
        const QChar c = text.at(i);
        if (quoted) {
            content = true;
            if (c != u'"') {
                field += c;
                continue;
            }
            const QChar next = i + 1 < n ? text.at(i + 1) : QChar();
            if (next == u'"') {
                field += u'"';
                ++i;
            } else if (i + 1 >= n || next == sep || next == u'\r' || next == u'\n') {
                quoted = false;
            } else {
                // The vCard list backup writes inner quotes bare.
                field += u'"';
            }
            continue;
        }
        if (c == u'\r' || c == u'\n') {
            endRecord();
            atFieldStart = true;
            if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n')
                ++i;
            continue;
        }
        content = true;
        if (c == sep) {
            fields << field;
            field.clear();
            atFieldStart = true;
            continue;
        }
        if (atFieldStart && c == u'"') {
            quoted = true;
            atFieldStart = false;
            continue;
        }
        atFieldStart = false;
        field += c;
    }
    if (content || !fields.isEmpty() || !field.isEmpty())
        endRecord();
    return records;
}

namespace {

Table tableOf(const QList<QStringList>& records, int columns) {
    Table table;
    table.columns = columns;
    table.rows.reserve(records.size());
    for (const QStringList& record : records) {
        QStringList row = record.mid(0, columns);
        while (row.size() < columns)
            row << QString();
        table.rows << row;
    }
    return table;
}

bool readFile(const QString& path, QByteArray& bytes, ReadError& error) {
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists()) {
        error = ReadError::Missing;
        return false;
    }
    if (!info.isFile()) {
        error = ReadError::NotRegular;
        return false;
    }
    if (info.size() > kMaxFileBytes) {
        error = ReadError::TooLarge;
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = ReadError::Unreadable;
        return false;
    }
    bytes = file.read(kMaxFileBytes + 1);
    if (file.error() != QFileDevice::NoError || bytes.size() > kMaxFileBytes) {
        error = bytes.size() > kMaxFileBytes ? ReadError::TooLarge : ReadError::Unreadable;
        return false;
    }
    error = ReadError::None;
    return true;
}

} // namespace

Table ParseText(const QString& text, QChar sep, const QString& enclosing) {
    if (IsQuotedMode(enclosing)) {
        const QList<QStringList> records = SplitQuotedRecords(text, sep);
        return tableOf(records, records.isEmpty() ? 0 : int(records.first().size()));
    }
    QStringList lines = SplitLines(text);
    lines.removeAll(QString());
    if (lines.isEmpty())
        return {};
    const int columns = int(lines.first().split(sep).size());
    const QString delimiter = enclosing + sep + enclosing;
    QList<QStringList> records;
    records.reserve(lines.size());
    for (const QString& line : lines) {
        QStringList cells = line.split(delimiter);
        if (!enclosing.isEmpty()) {
            for (QString& cell : cells)
                cell.remove(enclosing);
        }
        records << cells;
    }
    return tableOf(records, columns);
}

ReadError ReadTable(const QString& path, QChar sep, const QString& enclosing, Table& table) {
    table = Table();
    QByteArray bytes;
    ReadError error = ReadError::None;
    if (!readFile(path, bytes, error))
        return error;
    Table parsed = ParseText(DecodeText(bytes), sep, enclosing);
    if (parsed.rows.size() > kMaxRows)
        return ReadError::TooManyRows;
    table = std::move(parsed);
    return ReadError::None;
}

QString ErrorText(ReadError error, const QString& path) {
    switch (error) {
    case ReadError::NotRegular:
        return QStringLiteral("%1 ist keine normale Datei und kann nicht importiert werden.")
            .arg(path);
    case ReadError::TooLarge:
        return QStringLiteral("Die Datei %1 ist zu groß für den Import (höchstens 16 MB).")
            .arg(path);
    case ReadError::TooManyRows:
        return QStringLiteral("Die Datei %1 hat zu viele Zeilen für den Import (höchstens %2).")
            .arg(path, QString::number(kMaxRows));
    case ReadError::Unreadable:
        return QStringLiteral("Die Datei %1 konnte nicht gelesen werden.").arg(path);
    case ReadError::None:
    case ReadError::Missing:
        break;
    }
    return QString();
}

QStringList HeaderColumns(const QString& path, QChar sep, const QString& enclosing,
                          const QString& fixedNames, bool& firstLineEmpty, ReadError& error) {
    firstLineEmpty = false;
    QByteArray bytes;
    if (!readFile(path, bytes, error)) {
        // A file that cannot be read counts as one with an empty first line.
        firstLineEmpty = error == ReadError::Unreadable;
        if (firstLineEmpty)
            error = ReadError::None;
        return {};
    }
    const QString text = DecodeText(bytes);
    qsizetype end = 0;
    while (end < text.size() && text.at(end) != u'\r' && text.at(end) != u'\n')
        ++end;
    const QString firstLine = text.left(end);
    if (firstLine.isEmpty())
        firstLineEmpty = true;
    if (firstLineEmpty && fixedNames.isEmpty())
        return {};
    QString line = fixedNames.isEmpty() ? firstLine : fixedNames;
    if (IsQuotedMode(enclosing)) {
        const QList<QStringList> records =
            SplitQuotedRecords(fixedNames.isEmpty() ? text : fixedNames, sep, 1);
        if (line.isEmpty() || records.isEmpty() || records.first().size() < 2)
            return {};
        return records.first();
    }
    for (const QChar c : enclosing)
        line.remove(c);
    if (!line.contains(sep))
        return {};
    return line.split(sep);
}

const Table* Cache::get(const QString& path, QChar sep, const QString& enclosing,
                        ReadError& error) {
    const QFileInfo info(path);
    if (m_valid && path == m_path && info.exists() && info.size() == m_size &&
        info.lastModified() == m_modified && sep == m_sep && enclosing == m_enclosing) {
        error = ReadError::None;
        return &m_table;
    }
    m_valid = false;
    error = ReadTable(path, sep, enclosing, m_table);
    if (error != ReadError::None)
        return nullptr;
    m_valid = true;
    m_path = path;
    m_size = info.size();
    m_modified = info.lastModified();
    m_sep = sep;
    m_enclosing = enclosing;
    return &m_table;
}

void Cache::clear() {
    m_valid = false;
    m_table = Table();
}

} // namespace ImportFile
