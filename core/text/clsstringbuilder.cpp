/*
 * Keeps text as little-endian UTF-16 bytes in one vector and hands it back as a QString. Growth
 * runs from Append, Insert or Length through Capacity, which rounds the size up to a multiple of
 * the current step, and on to resizeTo, which resizes the buffer and its scratch twin together.
 * Insert builds its result in the twin and then swaps the two, so both must have the same size.
 * Byte counts are checked in 64 bits before they are narrowed to int32_t.
 */
#include "clsstringbuilder.h"

#include <QtEndian>
#include <climits>
#include <utility>

namespace {

const QString kOutOfRange = QStringLiteral("Argument(s) out of range.");

[[noreturn]] void raise(const char* source, const QString& description) {
    throw clsStringBuilder::Error(clsStringBuilder::kErrorNumber, QString::fromLatin1(source),
                                  description);
}

} // namespace

clsStringBuilder::Error::Error(int32_t number, const QString& source, const QString& description)
    : std::runtime_error((source + QLatin1String(": ") + description).toStdString()),
      Number(number), Source(source), Description(description) {}

clsStringBuilder::clsStringBuilder() : m_buffer(8192), m_scratch(8192) {}

// In percentage mode the step follows the capacity: 8192 bytes at 25 percent give 2048. The
// product is taken in 64 bits because a large capacity times the percentage would overflow.
int32_t clsStringBuilder::BufferBump() const {
    if (m_sizingMethod == 1)
        return static_cast<int32_t>(static_cast<int64_t>(m_capacity) * m_sizingPercent / 100);
    return m_bump;
}

// Has no effect in percentage mode, the default, so SizingMethod(0) has to come first. Odd sizes
// go up by one to keep whole characters: 1001 becomes 1002.
void clsStringBuilder::BufferBump(int32_t bytes) {
    if (m_sizingMethod != 0 || bytes <= 0)
        return;
    m_bump = bytes % 2 ? bytes + 1 : bytes;
}

void clsStringBuilder::Capacity(int32_t bytes) {
    if (bytes <= 0)
        return;
    int32_t step = BufferBump();
    // Below a few bytes the percentage step would be 0 or odd; keep whole characters.
    if (step < 2)
        step = 2;
    step += step % 2;
    // BufferBump() reads this field in method 0, so a later change from percentage to fixed steps
    // carries on with the last step used here.
    m_bump = step;
    // With a step of 2048, a request for 9000 bytes gives 5 steps, or 10240. The sum may pass
    // INT_MAX, hence 64 bits; resizeTo does the limit check.
    const int64_t rounded = (static_cast<int64_t>(bytes) + step - 1) / step * step;
    resizeTo(rounded);
}

void clsStringBuilder::resizeTo(int64_t bytes) {
    if (bytes > INT_MAX - 1)
        throw Error(7, QStringLiteral("CStringBuilder"), QStringLiteral("Out of memory"));
    m_capacity = static_cast<int32_t>(bytes);
    // Capacity() may also shrink the buffer, and the text is then cut. Both sizes are even, so no
    // half character is left.
    if (m_length > m_capacity)
        m_length = m_capacity;
    m_buffer.resize(static_cast<size_t>(m_capacity));
    m_scratch.assign(static_cast<size_t>(m_capacity), 0);
}

QString clsStringBuilder::Chars(int32_t position) const {
    if (position < 0 || position >= Length())
        raise("CStringBuilder.Chars",
              QStringLiteral("Tried reading character past end of buffer."));
    const auto* p = reinterpret_cast<const uchar*>(m_buffer.data()) + 2 * position;
    return QString(QChar(qFromLittleEndian<quint16>(p)));
}

void clsStringBuilder::Chars(int32_t position, const QString& character) {
    if (position < 0 || position >= Length())
        raise("CStringBuilder.Chars",
              QStringLiteral("Tried assigning character past end of buffer."));
    if (character.isEmpty())
        throw Error(5, QStringLiteral("CStringBuilder.Chars"),
                    QStringLiteral("Invalid procedure call or argument"));
    putUnits(m_buffer.data() + 2 * position, character.left(1));
}

void clsStringBuilder::Length(int32_t characters) {
    if (characters < 0)
        return;
    const int64_t bytes = 2 * static_cast<int64_t>(characters);
    if (bytes > m_capacity) {
        if (bytes > INT_MAX - 1)
            throw Error(7, QStringLiteral("CStringBuilder"), QStringLiteral("Out of memory"));
        Capacity(static_cast<int32_t>(bytes));
    }
    m_length = static_cast<int32_t>(bytes);
}

void clsStringBuilder::SizingMethod(int32_t method) {
    if (method == 0 || method == 1)
        m_sizingMethod = method;
}

void clsStringBuilder::SizingPercent(int32_t percent) {
    if (percent >= 1 && percent <= 100)
        m_sizingPercent = percent;
}

int32_t clsStringBuilder::EnsureCapacity(int32_t bytes) {
    if (bytes > m_capacity)
        Capacity(bytes);
    return m_capacity;
}

void clsStringBuilder::putUnits(char* target, const QString& text) {
    auto* out = reinterpret_cast<uchar*>(target);
    for (QChar c : text) {
        qToLittleEndian<quint16>(c.unicode(), out);
        out += 2;
    }
}

clsStringBuilder& clsStringBuilder::Append(const QString& text) {
    if (text.isEmpty())
        return *this;
    const int64_t needed = m_length + 2 * static_cast<int64_t>(text.size());
    if (needed > INT_MAX - 1)
        throw Error(7, QStringLiteral("CStringBuilder"), QStringLiteral("Out of memory"));
    EnsureCapacity(static_cast<int32_t>(needed));
    putUnits(m_buffer.data() + m_length, text);
    m_length = static_cast<int32_t>(needed);
    return *this;
}

clsStringBuilder& clsStringBuilder::Insert(int32_t start, const QString& text) {
    if (start < 0 || start > Length())
        raise("CStringBuilder.Insert", kOutOfRange);
    if (text.isEmpty())
        return *this;
    const int64_t added = 2 * static_cast<int64_t>(text.size());
    const int64_t needed = m_length + added;
    if (needed > INT_MAX - 1)
        throw Error(7, QStringLiteral("CStringBuilder"), QStringLiteral("Out of memory"));
    EnsureCapacity(static_cast<int32_t>(needed));
    const size_t head = 2 * static_cast<size_t>(start);
    std::copy(m_buffer.begin(), m_buffer.begin() + head, m_scratch.begin());
    putUnits(m_scratch.data() + head, text);
    // Inserting "XY" at 1 into "abcd" puts a at byte 0, XY at 2 and the tail bcd at 6, giving 12
    // bytes.
    std::copy(m_buffer.begin() + head, m_buffer.begin() + m_length,
              m_scratch.begin() + head + added);
    SwapBuffers();
    m_length = static_cast<int32_t>(needed);
    return *this;
}

clsStringBuilder& clsStringBuilder::Remove(int32_t start, std::optional<int32_t> count) {
    // With no count, a start beyond the end makes n negative, which the next check refuses.
    const int32_t n = count.value_or(Length() - start);
    if (start < 0 || n < 0 || static_cast<int64_t>(start) + n > Length())
        raise("CStringBuilder.Remove", kOutOfRange);
    const size_t from = 2 * (static_cast<size_t>(start) + n);
    // Remove(1, 2) on "abcdef" moves bytes 6 to 11 down to byte 2 and leaves 8 bytes in use.
    std::copy(m_buffer.begin() + from, m_buffer.begin() + m_length,
              m_buffer.begin() + 2 * static_cast<size_t>(start));
    m_length -= 2 * n;
    return *this;
}

QString clsStringBuilder::ToString() const {
    QString out(Length(), Qt::Uninitialized);
    const auto* p = reinterpret_cast<const uchar*>(m_buffer.data());
    for (int32_t i = 0; i < Length(); ++i)
        out[i] = QChar(qFromLittleEndian<quint16>(p + 2 * i));
    return out;
}

void clsStringBuilder::SwapBuffers() {
    std::swap(m_buffer, m_scratch);
}
