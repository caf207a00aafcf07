// The OBEX client's IrMC object store: store information, whole-store reads, the change
// counter, and writing and deleting single entries by LUID.

#include "clsmmc.h"

#include "clsmmc_p.h"
#include "irmcreplies.h"
#include "msgbox.h"
#include "obexpacket.h"
#include "obexrecodes.h"
#include "settings/debuglog.h"
#include "settings/sy.h"
#include "text/cp1252.h"
#include "vcfcoders.h"

#include <QLocale>

using namespace mmc;

namespace {

// Calendar types 1 and 2 share one extension. An unknown type gives a null string, which VcxDel
// tests for and then sends an empty object name.
QString storeExtension(int32_t typ) {
    switch (typ) {
    case 0:
        return QStringLiteral("vcf");
    case 1:
    case 2:
        return QStringLiteral("vcs");
    case 3:
        return QStringLiteral("vnt");
    default:
        return QString();
    }
}

QString noValidLuid() {
    const QDateTime now = QDateTime::currentDateTime();
    return QStringLiteral("NOVALIDLUID_") + QLocale().toString(now.date(), QLocale::ShortFormat) +
           QLatin1Char(' ') + now.time().toString(QStringLiteral("HH:mm:ss"));
}

} // namespace

// ---- store information and reads ---------------------------------------------------------

bool clsMmc::enterTelecom() {
    // "telecom" is entered from the root, so the client first goes there unless it already stands
    // at "Mobile:\".
    if (m_dirAct != QLatin1String("Mobile:\\") && !CdRoot())
        return false;
    return Cd(QStringLiteral("telecom"));
}

// Walks from the root to the store's folder, reads its info.log and walks back. Both fields of
// info are set before the walk back, so a false result can still come with new values in them;
// failures before that point leave info alone.
bool clsMmc::infoLogValues(int32_t typ, VcfInfo& info) {
    if (!enterTelecom())
        return false;
    // Any other type, such as the -1 that VcxGetInfo passes, gives an empty name; no further Cd
    // follows and the info.log in "telecom" itself is read.
    const QString sub = typ == 0                 ? QStringLiteral("pb")
                        : (typ == 1 || typ == 2) ? QStringLiteral("cal")
                        : typ == 3               ? QStringLiteral("nt")
                                                 : QString();
    // The calendar and note variants read the info.log of their own folder; the phone book
    // one reads "pb".
    if (!sub.isEmpty() && !Cd(sub))
        return false;
    QByteArray text;
    if (!GetFile(QStringLiteral("info.log"), text))
        return false;
    irmc::StoreInfo values;
    // The two failures are treated differently: a log without records returns false silently,
    // while one that cannot be understood is traced and shown as a protocol error.
    const irmc::InfoLogRead read = irmc::ReadInfoLog(text, typ == 0, values);
    if (read == irmc::InfoLogRead::NoRecords)
        return false;
    if (read == irmc::InfoLogRead::NotUnderstood) {
        DebugTrace(QStringLiteral("Warning:"),
                   QStringLiteral("info.log not understood: ") + traceBytes(text));
        ErrMsg(recode::ProtocolError);
        return false;
    }
    // Held in 64 bits until the phone book limit has been applied. Narrowed first, 40000 would
    // become -25536 and slip past the test; this way it becomes 500.
    qint64 k = values.capacity;
    if (typ == 0 && k > 500) {
        DebugTrace(QStringLiteral("Warning"),
                   QStringLiteral("tVcfInfo.intKap>500 - should not be possible. Set "
                                  "tVcfInfo.intKap=500"));
        k = 500;
    }
    info.intKap = int16_t(k);
    info.intBelegt = int16_t(values.used);
    // The caller gets true only with the client back at the root; a failed change of folder fails
    // the call although the values were read.
    if (!CdNull())
        return false;
    if (m_dirAct != QLatin1String("Mobile:\\") && !CdRoot())
        return false;
    return true;
}

bool clsMmc::VcfGetInfo(VcfInfo& info) {
    if (refused("VcfGetInfo"))
        return false;
    DebugTrace(QStringLiteral("VcfGetInfo"), QStringLiteral("Enter Funktion"));
    const bool ok = infoLogValues(0, info);
    if (ok)
        DebugTrace(QStringLiteral("VcfGetInfo"), QStringLiteral("Exit Funktion"));
    return ok;
}

// Type 0 is turned into -1 here, so it means the info.log of "telecom" and not that of "pb". The
// limit of 500 then does not apply either; the phone book's own figures come from VcfGetInfo.
bool clsMmc::VcxGetInfo(int32_t intVcxTyp, VcfInfo& info) {
    if (refused("VcxGetInfo"))
        return false;
    return infoLogValues(intVcxTyp == 0 ? -1 : intVcxTyp, info);
}

// Reads a whole store as one object from "telecom" and decodes it into strText, which keeps its
// old value on failure. Unlike infoLogValues, it makes no step back to the root afterwards.
bool clsMmc::VcxRead(int32_t intVcxTyp, QString& strText) {
    if (refused("VcxRead"))
        return false;
    if (!enterTelecom())
        return false;
    // Every type other than 0, 1 and 2 reads the notes, whereas storeExtension accepts only 3 for
    // them.
    const QString name = intVcxTyp == 0                       ? QStringLiteral("pb.vcf")
                         : (intVcxTyp == 1 || intVcxTyp == 2) ? QStringLiteral("cal.vcs")
                                                              : QStringLiteral("nt.vnt");
    // Only the codes 0x50 and 0xD0 lead to another try; success and all other codes leave the loop
    // at once. The pause comes before each try, the first included.
    for (int reads = 0;; ++reads) {
        pause(0.5);
        QByteArray data;
        int16_t code = 0;
        if (GetFile(name, data, QString(), &code, true)) {
            strText = VcfDecodeProps(data);
            return true;
        }
        if (code == 0x50 || code == 0xD0) {
            const QString line = QStringLiteral("VcxRead, File: %1#%2 ERROR=%3")
                                     .arg(name, QString::number(reads), QString::number(code));
            DebugTrace(QStringLiteral("Warning:"), line);
            // reads counts from 0, so the first failure is traced as #0 and the sixteenth, with
            // reads at 15, gives up and shows the error.
            if (reads + 1 >= 16) {
                DebugTrace(QStringLiteral("Warning:"), line + QStringLiteral(" EXIT"));
                ErrMsg(code);
                return false;
            }
            continue;
        }
        if (code != recode::TimeOut) // GetFile has shown the time-out itself
            ErrMsg(code);
        return false;
    }
}

// Makes no change of folder before asking for cc.log. If the file cannot be fetched or is not a
// decimal number, the counter is set to 0; after a refusal it keeps the caller's value.
bool clsMmc::VcxGetCc(qint64& lngCcCounter) {
    if (refused("VcxGetCc"))
        return false;
    QByteArray data;
    if (!GetFile(QStringLiteral("cc.log"), data)) {
        lngCcCounter = 0;
        return false;
    }
    const std::optional<qint64> cc = obex::ParseDecimal(data);
    if (!cc) {
        DebugTrace(QStringLiteral("Warning:"),
                   QStringLiteral("cc.log not understood: ") + traceBytes(data));
        ErrMsg(recode::ProtocolError);
        lngCcCounter = 0;
        return false;
    }
    lngCcCounter = *cc;
    return true;
}

// ---- writes and deletes -----------------------------------------------------------------

QByteArray clsMmc::BuildVcard(const VcfRecord& r) const {
    // All fields but a quoted-printable name go out as Windows-1252 bytes, each escaped first so
    // that its content cannot be taken for vCard syntax.
    const auto bytes = [](const QString& s) { return cp1252::fromUnicode(s); };
    const QString last = VcfEscape(r.LastName);
    const QString first = VcfEscape(r.FirstName);
    QByteArray v = "BEGIN:VCARD\r\n";
    bool qpName = false;
    // m_utf8Contacts may be unset, so it is tested before it is called. Either its answer or a
    // PhoneType from 11 to 13 allows the UTF-8 form of the name.
    if ((m_utf8Contacts && m_utf8Contacts()) || (Sy.PhoneType >= 11 && Sy.PhoneType <= 13)) {
        const QByteArray el = Utf8QpEncode(last);
        const QByteArray ef = Utf8QpEncode(first);
        // The encoded form is used only if encoding changed at least one of the two parts. A name
        // that comes through unchanged falls to the plain N line below, without the charset
        // parameters.
        if (el != last.toUtf8() || ef != first.toUtf8()) {
            v += "N;ENCODING=QUOTED-PRINTABLE;CHARSET=UTF-8:" + el + ';' + ef + "\r\n";
            qpName = true;
        }
    }
    if (!qpName)
        v += "N:" + bytes(last) + ';' + bytes(first) + "\r\n";
    if (!r.Email.isEmpty())
        v += "EMAIL;INTERNET:" + bytes(VcfEscape(r.Email)) + "\r\n";
    if (!r.HomePhone.isEmpty())
        v += "TEL;HOME:" + bytes(VcfEscape(r.HomePhone)) + "\r\n";
    if (!r.WorkPhone.isEmpty())
        v += "TEL;WORK:" + bytes(VcfEscape(r.WorkPhone)) + "\r\n";
    if (!r.MobilePhone.isEmpty())
        v += "TEL;CELL:" + bytes(VcfEscape(r.MobilePhone)) + "\r\n";
    // LUID and birthday are written even when empty, unlike the e-mail address and the numbers
    // above, which are left out.
    v += "X-IRMC-LUID:" + bytes(VcfEscape(r.Luid)) + "\r\n";
    v += "BDAY:" + bytes(VcfEscape(r.Birthday)) + "\r\n";
    v += "END:VCARD\r\n\r\n";
    return v;
}

// Sends one object in as many PUT packets as it needs and returns the handset's last response
// code. The frame left in last belongs to that response; callers pass it to replyParams to get the
// new LUID and counter.
int16_t clsMmc::putObject(const QByteArray& object, const QString& name, qint64 cc,
                          ProgressSink* prg, bool stopOnEarlySuccess, Frame& last) {
    const QByteArray ccHeader = obex::ChangeCounterHeader(cc);
    // Room the first packet loses to everything but the body. The name counts double because OBEX
    // sends names as 16-bit characters: "12.vcf" takes 12 bytes, so with a counter header of 8
    // bytes the sum is 19 + 12 + 5 = 36.
    const int overhead = 19 + 2 * int(name.size()) + int(ccHeader.size() - 3);
    const std::optional<obex::PutLayout> plan =
        obex::PlanPut(object.size(), overhead, ObexMaxPacket);
    // Without a layout nothing is sent, and the failure is put down to the name.
    if (!plan)
        return recode::NameRefused;
    if (prg) {
        // The gauge starts at 1 for the first packet; progressStep then runs once before each
        // further one.
        prg->setMaximum(plan->packets);
        prg->setValue(1);
    }
    const qint64 total = object.size();
    // Name, total length and change counter travel in the first packet only. Later packets pass an
    // empty head and can therefore use the chunk size c2 instead of c1.
    const QByteArray head = obex::NameHeader(name) + obex::LengthHeader(quint32(total)) + ccHeader;
    qint64 offset = 0;
    bool finalSent = false;
    QByteArray packet = nextPutPacket(head, object, plan->c1, offset, finalSent);
    for (;;) {
        // finalSent was set when this packet was built, so the test after the call tells whether
        // the answer belongs to the last packet.
        const int16_t code = transact(packet, last);
        if (finalSent) {
            // "Continue" after the last packet means the handset lost count.
            return code == 0x90 ? recode::ProtocolError : code;
        }
        // A success code while data remains is judged by the caller's flag: VcxWrite takes it as
        // the end of the transfer, VcFWrite has it traced and the rest sent. Any other code but
        // "Continue" aborts.
        if (isSuccess(code)) {
            if (stopOnEarlySuccess)
                return code;
            DebugTrace(QStringLiteral("ABNORMAL"),
                       QStringLiteral("RE=%1 but chunks left. Keep on sending.").arg(code));
        } else if (code != 0x90) {
            return code;
        }
        progressStep(prg);
        packet = nextPutPacket(QByteArray(), object, plan->c2, offset, finalSent);
    }
}

// Both outputs are written only when the reply could be read, so on false the caller still holds
// its earlier values.
bool clsMmc::replyParams(const Frame& frame, QString& luid, qint64& cc) const {
    const std::optional<irmc::WriteReply> reply = irmc::ReadWriteReply(frame.data);
    if (!reply)
        return false;
    luid = reply->luid;
    cc = reply->changeCounter;
    return true;
}

// Writes one phone book entry under its LUID and hands back the LUID and change counter from the
// reply. Once the longer time-out is set, every way out passes through endStoreWrite, which puts
// it back; a new return must do the same.
bool clsMmc::VcFWrite(const VcfRecord& record, qint64& lngCcCounter, QString& strNewLuid,
                      qint64 lngAllC, qint64 lngActC) {
    StatusSink* const pn = opPanel();
    ProgressSink* const prg = opGauge();
    if (refused("VcFWrite"))
        return false;
    setRxTimeOut(60.0f);
    const QByteArray vcard = BuildVcard(record);
    DebugTrace(QStringLiteral("Start VCF - WriteItem >>>>>"),
               QStringLiteral("Start LUID=") + record.Luid);
    DebugTrace(QStringLiteral("VCF"), cp1252::toUnicode(vcard.left(kTraceBytes)), true);
    DebugTrace(QStringLiteral("End VCF - WriteItem >>>>>"), QStringLiteral("End"));
    countedPanel(pn, QStringLiteral("Übertrage Eintrag Adressbuch..."), lngAllC, lngActC);
    progressShow(prg);
    Frame last;
    const int16_t code =
        putObject(vcard, record.Luid + QStringLiteral(".vcf"), lngCcCounter, prg, false, last);
    if (!isSuccess(code))
        return endStoreWrite(false, pn, prg, code);
    QString luid;
    qint64 cc = 0;
    bool ok = true;
    if (replyParams(last, luid, cc)) {
        strNewLuid = luid;
        lngCcCounter = cc;
    } else if (lngCcCounter == 0 || lngCcCounter == 255) {
        strNewLuid = noValidLuid();
    } else {
        ok = false;
    }
    if (ok)
        return endStoreWrite(true, pn, prg);
    return luidNotComputed(QStringLiteral("VcFWrite"), lngCcCounter, strNewLuid, pn, prg);
}

bool clsMmc::VcxWrite(int32_t intVcxTyp, const VcxRecord& record, qint64& lngCcCounter,
                      QString& strNewLuid, qint64 lngAllC, qint64 lngActC) {
    StatusSink* const pn = opPanel();
    ProgressSink* const prg = opGauge();
    if (refused("VcxWrite"))
        return false;
    setRxTimeOut(60.0f);
    const QByteArray object = cp1252::fromUnicode(record.Text);
    countedPanel(pn, QStringLiteral("Übertrage Eintrag Organizer..."), lngAllC, lngActC);
    progressShow(prg);
    Frame last;
    const QString name = record.Luid + QLatin1Char('.') + storeExtension(intVcxTyp);
    const int16_t code = putObject(object, name, lngCcCounter, prg, true, last);
    if (!isSuccess(code))
        return endStoreWrite(false, pn, prg, code);
    QString luid;
    qint64 cc = 0;
    if (replyParams(last, luid, cc)) {
        strNewLuid = luid;
        lngCcCounter = cc;
        return endStoreWrite(true, pn, prg);
    }
    return luidNotComputed(QStringLiteral("VcxWrite: %1").arg(intVcxTyp), lngCcCounter, strNewLuid,
                           pn, prg);
}

// Common end of both write methods: final panel text, gauge hidden, time-out back to 25. It
// returns ok unchanged so that callers can return its result directly. The error is shown only
// after the panel and gauge are settled.
bool clsMmc::endStoreWrite(bool ok, StatusSink* pn, ProgressSink* prg,
                           std::optional<int16_t> error) {
    setPanel(pn, ok ? QStringLiteral("Übertragung abgeschlossen.")
                    : QStringLiteral("Übertragung fehlgeschlagen."));
    progressHide(prg);
    if (error)
        ErrMsg(*error);
    setRxTimeOut(25.0f);
    return ok;
}

// Used when the handset took the object but its reply gave no usable LUID. No error code is passed
// on, since the message box has already told the user. LUID and counter are cleared so that the
// caller does not go on with the old ones.
bool clsMmc::luidNotComputed(const QString& where, qint64& cc, QString& luid, StatusSink* pn,
                             ProgressSink* prg) {
    MsgBox::show(QStringLiteral("LUID konnte beim Schreiben nicht berechnet werden. Bitte wenden "
                                "Sie sich an den Programmautor."),
                 MsgBox::Buttons::Ok, MsgBox::Icon::Critical, QString::fromLatin1(kAppName));
    DebugTrace(QStringLiteral("LUID-ERROR"), where);
    endStoreWrite(false, pn, prg);
    cc = 0;
    luid.clear();
    return false;
}

// Deletes by sending a single final PUT with name and change counter but no body, which OBEX
// defines as a delete. On success strLuid and the counter take the values from the reply.
bool clsMmc::VcxDel(int32_t intVcxTyp, QString& strLuid, qint64& lngCcCounter, qint64 lngAllC,
                    qint64 lngActC) {
    StatusSink* const pn = opPanel();
    if (refused("VcxDel"))
        return false;
    setRxTimeOut(60.0f);
    const QString word =
        intVcxTyp == 0 ? QStringLiteral("Adressbuch") : QStringLiteral("Organizer");
    countedPanel(pn, QStringLiteral("Lösche Eintrag %1...").arg(word), lngAllC, lngActC);
    const QString ext = storeExtension(intVcxTyp);
    const QString name = ext.isEmpty() ? QString() : strLuid + QLatin1Char('.') + ext;
    const QByteArray packet = obex::Packet(
        obex::OpPutFinal, obex::NameHeader(name) + obex::ChangeCounterHeader(lngCcCounter));
    Frame frame;
    // An oversized packet is not sent; its code takes the same path as a refusal by the handset,
    // down to the error message at the end.
    const int16_t code = tooLong(packet) ? recode::NameRefused : transact(packet, frame);
    const auto finish = [&](bool result) {
        setRxTimeOut(25.0f);
        return result;
    };
    if (isSuccess(code)) {
        QString luid;
        qint64 cc = 0;
        if (replyParams(frame, luid, cc)) {
            strLuid = luid;
            lngCcCounter = cc;
            setPanel(pn, QStringLiteral("Löschen Eintrag %1 abgeschlossen.").arg(word));
            return finish(true);
        }
        // For these phone types a success without LUID and counter in the reply is accepted. The
        // counter becomes -1 to mark it as unknown, and strLuid stays as passed in.
        if (Sy.PhoneType >= 8 && Sy.PhoneType <= 13) {
            lngCcCounter = -1;
            setPanel(pn, QStringLiteral("Löschen Eintrag %1 abgeschlossen.").arg(word));
            return finish(true);
        }
        MsgBox::show(QStringLiteral("LUID konnte beim schreiben auf %1 nicht berechnet werden. "
                                    "Bitte wenden Sie sich an den Programmautor.")
                         .arg(word),
                     MsgBox::Buttons::Ok, MsgBox::Icon::Critical, QString::fromLatin1(kAppName));
        DebugTrace(QStringLiteral("LUID-ERROR"), QStringLiteral("VcxDel: ") + word);
        setPanel(pn, QStringLiteral("Übertragung Eintrag %1 fehlgeschlagen.").arg(word));
        strLuid.clear();
        lngCcCounter = 0;
        return finish(false);
    }
    // "Continue" in answer to a final packet does not confirm the delete, so the result is false;
    // LUID and counter keep their values.
    if (code == 0x90) {
        MsgBox::show(QStringLiteral("?"), MsgBox::Buttons::Ok, MsgBox::Icon::None,
                     QString::fromLatin1(kAppName));
        return finish(false);
    }
    setPanel(pn, QStringLiteral("Löschen Eintrag %1 fehlgeschlagen.").arg(word));
    ErrMsg(code);
    setRxTimeOut(25.0f);
    return false;
}
