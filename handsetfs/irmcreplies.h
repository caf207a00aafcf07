#pragma once
// The handset's small OBEX answers read as plain data: the IrMC store information
// (info.log), the LUID and change counter a write or delete answers with, and the number a
// memory query answers with. The change counter (cc.log) is obex::ParseDecimal.

#include <QByteArray>
#include <QString>
#include <optional>

namespace irmc {

struct StoreInfo {
    qint64 capacity = 0; // "Maximum-Records:"
    qint64 used = 0;     // "Total-Records:"
};

enum class InfoLogRead {
    NoRecords,     // one of the two keys is missing
    NotUnderstood, // both are there, a value is no number or out of range
    Ok
};
// Both values fit 15 bits; only the phone book's capacity may be larger (the caller caps it).
InfoLogRead ReadInfoLog(const QByteArray& text, bool phoneBook, StoreInfo& info);

struct WriteReply {
    QString luid;
    qint64 changeCounter = 0;
};
// The application parameters of a PUT answer (the frame after code and length): the LUID
// first, without control characters, then the change counter in decimal.
std::optional<WriteReply> ReadWriteReply(const QByteArray& frameData);

// The number in a memory query's application parameters (after tag and length).
std::optional<qint64> MemoryAnswerValue(const QByteArray& appParams);

} // namespace irmc
