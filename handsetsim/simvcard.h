#pragma once
// The simulated handset's vCard phone book extras: the dialling prefixes behind "AT^SACO",
// the owner's own card at the head of pb.vcf, and store switches for tests.

#include <QByteArray>

struct SimConfig;
struct ObexSimConfig;
class QString;

namespace simat {
struct Answer;
}

// Dialling prefixes "A,B,C,D" (phone types 8..13 know them).
struct SimPrefixConfig {
    // What "AT^SACO?" answers; "AT^SACO=" changes it, so it is mutable even where the
    // interpreter sees its configuration read-only.
    mutable QByteArray value = "00,49,0,30";
};

// Options of the IrMC phone book store.
struct SimVcardOptions {
    // pb.vcf starts with the owner's card (no LUID, not counted in Total-Records).
    bool ownerCard = true;
    QByteArray ownerCardText = "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Besitzer;Ich\r\n"
                               "TEL;CELL:01701111111\r\nEND:VCARD\r\n";
    // Not null: served as pb.vcf byte for byte (owner card included when given).
    QByteArray pbOverride;
    // >= 0: "Total-Records" says this instead of the count.
    int totalRecords = -1;
    // A replaced entry gets a new LUID (the old one disappears).
    bool newLuidOnReplace = false;
};

namespace simvcard {

// Answers "AT^SACO?" and "AT^SACO=..."; false when `name` is no prefix command.
bool answer(const SimConfig& cfg, const QByteArray& cmd, const QByteArray& name,
            const QByteArray& value, bool hasValue, simat::Answer& out);

// "op:k[:times[:code]]" for --refuse (op: put, setpath, get, connect, disconnect); false
// when the text is malformed.
bool addRefusal(ObexSimConfig& cfg, const QString& spec);

} // namespace simvcard
