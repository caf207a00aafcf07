/*
 * Answers the AT commands of the simulated handset and supplies the per-type defaults it falls
 * back on. A line is trimmed and offered to a fixed chain of handlers, and the first one that
 * claims it decides the answer; a line nobody claims gets an error. The result is an Answer value
 * holding body, final result, channel switch and violation text, so nothing is written to a line
 * here. Configured values win over the identity table, which is looked up by phone type. The clock
 * offset is the one piece of state changed directly here, kept between lines so that a time set
 * earlier shows in later queries.
 */
#include "simat.h"

#include "simvcard.h"

#include <QRegularExpression>

namespace simat {

// Built on the first call and kept for the life of the program, so references into it stay valid.
// Types 1 to 4 have no product string. From type 5 on, several entries share a model and only the
// product tells them apart. One product contains the raw byte 0x07, so replies are not always
// printable text.
const QVector<SimIdentity>& identities() {
    // The families that answer AT^WPPN are spread over the types so that every family
    // occurs; which family a real model belongs to does not matter to the application.
    static const QVector<SimIdentity> table = {
        {1, "WOODSTOCK", {}},
        {2, "WOODY", {}},
        {2, "WOODY_C", {}},
        {3, "GALICIA", {}},
        {3, "CAMARGUE", {}},
        {4, "PICASSO", {}},
        {5, "BRUSSELS", "^WPPN: 4,SL55"},
        {5, "BRUSSELS", "^WPPN: 4,SL56"},
        {5, "BRUSSELS", "^WPPN: 8,M2 prof."},
        {5, "BRUSSELS", "^WPPN: 11,M2 Ex prof."},
        {5, "BRUSSELS", "^WPPN: 16,SL2 professional"},
        {5, "BRUSSELS", QByteArray("^WPPN: 8,To\x07 S600")},
        {5, "BRUSSELS", "^WPPN: 10,Aton CL303"},
        {5, "BRUSSELS", "^WPPN: 4,S68H"},
        {5, "BRUSSELS", "^WPPN: 15,S3 professional"},
        {6, "BRUSSELS", "^WPPN: 4,SL37"},
        {6, "BRUSSELS", "^WPPN: 16,SL3 professional"},
        {7, "GAM", "^WPPN: 9,Sinus 501"},
        {8, "GAM2", "^WPPN: 5,SL78H"},
        {9, "BORNEO", "^WPPN: 4,S79H"},
        {9, "BORNEO", "^WPPN: 5,S810H"},
        {9, "BORNEO", "^WPPN: 15,S4 professional"},
        {10, "Kilby", "^WPPN: 16,SL4 professional"},
        {10, "Kilby", "^WPPN: 6,SL400H"},
        {10, "Kilby", "^WPPN: 6,SL350H"},
        {11, "Shark", "^WPPN: 13,M3 Plus prof."},
        {11, "Shark", "^WPPN: 8,M3 prof."},
        {11, "Shark", "^WPPN: 16,M3 Ex Plus prof."},
        {11, "Shark", "^WPPN: 8,S5 prof."},
        {11, "Shark", "^WPPN: 5,S850H"},
        {11, "Shark", "^WPPN: 6,S850HX"},
        {11, "Shark", "^WPPN: 9,S650H PRO"},
        {11, "Shark", "^WPPN: 13,PREMIUM 100HX"},
        {12, "Raptor", "^WPPN: 4,S820"},
        {12, "Raptor", "^WPPN: 7,SL450HX"},
        {12, "Raptor", "^WPPN: 6,SL450H"},
        {12, "Raptor", "^WPPN: 5,SL450"},
        {13, "Raptor", "^WPPN: 9,SL5 prof."},
        {13, "Raptor", "^WPPN: 8,SL5 prof"},
        {13, "Raptor", "^WPPN: 10,SL750H PRO"},
        {13, "Raptor", "^WPPN: 7,CL660HX"},
        {13, "Raptor", "^WPPN: 6,CL660H"},
        {13, "Raptor", "^WPPN: 6,CL660A"},
        {13, "Raptor", "^WPPN: 15,COMfortel M-520"},
        {13, "Raptor", "^WPPN: 9,SL6 prof."},
        {13, "Raptor", "^WPPN: 8,S6 prof."},
        {13, "Raptor", "^WPPN: 8,R6 prof."},
        {13, "Raptor", "^WPPN: 9,S700H PRO"},
    };
    return table;
}

// The array is indexed by phone type, hence the empty slot 0; a new type needs an entry here, a
// row in identities() and a wider range check.
SimIdentity defaultIdentity(int phoneType) {
    // The models the search messages name for the LF handsets come first for their types.
    static const QByteArray preferred[] = {
        {},
        "WOODSTOCK",
        "WOODY",
        "GALICIA",
        "PICASSO",
        "^WPPN: 4,SL55",
        "^WPPN: 4,SL37",
        "^WPPN: 9,Sinus 501",
        "^WPPN: 5,SL78H",
        "^WPPN: 4,S79H",
        "^WPPN: 6,SL400H",
        "^WPPN: 8,M3 prof.",
        "^WPPN: 4,S820",
        "^WPPN: 9,SL5 prof.",
    };
    if (phoneType < 1 || phoneType > 13)
        return {0, "UNKNOWN", {}};
    for (const SimIdentity& id : identities()) {
        // Types 1 to 4 match by model and the later ones by product: type 2 finds "WOODY" and not
        // "WOODY_C", type 6 finds "^WPPN: 4,SL37". The preferred text is non-empty for 1 to 13, so
        // a row with an empty product cannot match by accident.
        if (id.phoneType == phoneType &&
            (id.product == preferred[phoneType] || id.model == preferred[phoneType]))
            return id;
    }
    return {0, "UNKNOWN", {}};
}

// Types 1 to 4 get 19200 only, 5 to 10 both speeds, 11 and up 115200 only. The range is not
// checked: 0 counts as an old type.
QList<int> defaultSpeeds(int phoneType) {
    if (phoneType >= 11)
        return {115200};
    if (phoneType >= 5)
        return {19200, 115200};
    return {19200};
}

bool defaultLfTerminator(int phoneType) {
    return phoneType >= 11 && phoneType <= 13;
}

namespace {

Answer ok(const QByteArray& body = {}) {
    Answer a;
    a.body = body;
    return a;
}

Answer error() {
    Answer a;
    a.final = Answer::Final::Error;
    return a;
}

// Ends like error() and differs only in the violation text, which keeps host misbehaviour apart
// from a merely unknown command.
Answer forbidden(const QByteArray& line, const char* why) {
    Answer a = error();
    // Both texts go into one arg() call, so a "%2" inside the command is not taken for a
    // placeholder.
    a.violation = QStringLiteral("forbidden command \"%1\": %2")
                      .arg(QString::fromLatin1(line), QString::fromLatin1(why));
    return a;
}

bool isListName(const QByteArray& v) {
    return v == "\"TB\"" || v == "\"NE\"";
}

} // namespace

QDateTime Interpreter::handsetClock() const {
    return QDateTime::currentDateTime().addSecs(m_clockOffsetSecs);
}

// Takes the bare time, without the quotes that the query's answer puts around it. A refused value
// leaves the earlier offset in place.
Answer Interpreter::clockSet(const QByteArray& value) {
    static const QRegularExpression form(
        QStringLiteral("^(\\d\\d)/(\\d\\d)/(\\d\\d),(\\d\\d):(\\d\\d):(\\d\\d)$"));
    const auto m = form.match(QString::fromLatin1(value));
    if (!m.hasMatch())
        return forbidden("AT+CCLK=" + value, "the clock is set as yy/MM/dd,hh:mm:ss");
    const int yy = m.captured(1).toInt();
    // Two-digit years pivot at 30: 29 becomes 2029, 30 becomes 1930.
    const QDate date(yy < 30 ? 2000 + yy : 1900 + yy, m.captured(2).toInt(), m.captured(3).toInt());
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    if (!date.isValid() || !time.isValid())
        return forbidden("AT+CCLK=" + value, "no such date or time");
    // Storing the difference, not the time, lets the clock run on: set one hour ahead, the offset
    // is 3600 and every later reading adds it to the system time.
    m_clockOffsetSecs = QDateTime::currentDateTime().secsTo(QDateTime(date, time));
    return ok();
}

Answer Interpreter::answer(const QByteArray& line) {
    const QByteArray cmd = line.trimmed();
    // A blank line gets no reply at all, unlike a bare "AT", which is answered with ok().
    if (cmd.isEmpty()) {
        Answer a;
        a.final = Answer::Final::Nothing;
        return a;
    }
    if (Answer a; m_ringtones.answer(m_cfg, cmd, a))
        return a;
    // Only the command name is matched without regard to case; the value keeps its spelling.
    // "at^sqwe=3" gives the name "AT^SQWE" and the value "3". Testing eq separates "AT+CMEE=" with
    // an empty value, which is forbidden, from "AT+CMEE", which falls through.
    const QByteArray up = cmd.toUpper();
    const int eq = up.indexOf('=');
    const QByteArray name = eq < 0 ? up : up.left(eq);
    const QByteArray value = eq < 0 ? QByteArray() : cmd.mid(eq + 1);

    const SimIdentity id = defaultIdentity(m_cfg.phoneType);
    const QByteArray model = m_cfg.model.isEmpty() ? id.model : m_cfg.model;
    const QByteArray product = m_cfg.productReply.isEmpty() ? id.product : m_cfg.productReply;

    if (Answer list; m_pb.answer(cmd, list))
        return list;
    if (up == "AT" || up == "ATZ")
        return ok();
    if (name == "AT+CMEE" && eq >= 0)
        return value == "0" ? ok() : forbidden(cmd, "only error codes off (0) are used");
    if (up == "AT+CGMM")
        return ok(model);
    // With no product configured, types 1 to 4 answer with an error here.
    if (up == "AT^WPPN")
        return product.isEmpty() ? error() : ok(product);
    if (up == "AT+CGMI")
        return ok(m_cfg.manufacturer);
    if (up == "AT+CGMR")
        return ok(m_cfg.revision);
    if (up == "AT+CGSN")
        return ok(m_cfg.serialNumber);
    if (up == "AT+CSQ")
        return ok("+CSQ: " + QByteArray::number(m_cfg.rssi) + ',' + QByteArray::number(m_cfg.ber));
    if (up == "AT+CBC")
        return ok("+CBC: " + QByteArray::number(m_cfg.batteryStatus) + ',' +
                  QByteArray::number(m_cfg.batteryCharge));
    // A configured clock is returned as it stands, so an offset set through clockSet shows only
    // while that setting is empty.
    if (up == "AT+CCLK?") {
        const QByteArray clock =
            m_cfg.clock.isEmpty()
                ? handsetClock().toString(QStringLiteral("yy/MM/dd,HH:mm:ss")).toLatin1()
                : m_cfg.clock;
        return ok("+CCLK: \"" + clock + m_cfg.clockZone + '"');
    }
    if (name == "AT+CCLK" && eq >= 0)
        return clockSet(value);
    // The switch is only reported in the Answer; acting on it is left to the caller.
    if (name == "AT^SQWE" && eq >= 0) {
        Answer a;
        if (value == "3")
            a.dataSwitch = Answer::Switch::DataOn;
        else if (value == "0")
            a.dataSwitch = Answer::Switch::DataOff;
        else
            return forbidden(cmd, "the data channel is only switched on (3) or off (0)");
        return a;
    }
    // Only filters out bad lists; a valid name passes on to simvcard::answer below. The comparison
    // includes the quotes and is case-sensitive, so "tb" is refused.
    if ((name == "AT^WSEL" || name == "AT^WSSL") && eq >= 0 && !isListName(value))
        return forbidden(cmd, "the only lists are \"TB\" and \"NE\"");
    if (Answer a; simvcard::answer(m_cfg, cmd, name, value, eq >= 0, a))
        return a;
    return error();
}

} // namespace simat
