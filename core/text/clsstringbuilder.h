#pragma once
// A growable text buffer: appends, inserts and removals in place, one string at the end.
// Sizes in bytes (two per UTF-16 character) where the member says so, positions and
// lengths in characters, from 0.

#include <QString>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

class clsStringBuilder {
public:
    // Raised for positions and ranges outside the text.
    struct Error : std::runtime_error {
        Error(int32_t number, const QString& source, const QString& description);
        int32_t Number;
        QString Source;
        QString Description;
    };
    static constexpr int32_t kErrorNumber = -2147220992; // 0x80040200

    clsStringBuilder();

    int32_t BufferBump() const;
    void BufferBump(int32_t bytes);
    int32_t Capacity() const { return m_capacity; }
    void Capacity(int32_t bytes);
    QString Chars(int32_t position = 0) const;
    void Chars(int32_t position, const QString& character);
    int32_t Length() const { return m_length / 2; }
    void Length(int32_t characters);
    int32_t SizingMethod() const { return m_sizingMethod; }
    void SizingMethod(int32_t method);
    int32_t SizingPercent() const { return m_sizingPercent; }
    void SizingPercent(int32_t percent);

    clsStringBuilder& Append(const QString& text);
    int32_t EnsureCapacity(int32_t bytes);
    clsStringBuilder& Insert(int32_t start, const QString& text);
    // Without a count, everything from start to the end goes.
    clsStringBuilder& Remove(int32_t start, std::optional<int32_t> count = std::nullopt);
    QString ToString() const;

private:
    void SwapBuffers();
    void resizeTo(int64_t bytes);
    static void putUnits(char* target, const QString& text);

    std::vector<char> m_buffer;
    std::vector<char> m_scratch;
    int32_t m_length = 0; // bytes in use, always even
    int32_t m_capacity = 8192;
    int32_t m_bump = 2048;
    int32_t m_sizingMethod = 1;
    int32_t m_sizingPercent = 25;
};
