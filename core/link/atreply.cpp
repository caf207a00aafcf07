/*
 * Classifies the raw text after an AT command by its ending alone, and cuts echo and final result
 * off a finished reply.
 */
#include "atreply.h"

namespace AtReply {
namespace {

// The last line, when the input ends with a line end.
bool lastLine(const QString& input, QString& line) {
    if (!input.endsWith(QLatin1String("\r\n")))
        return false;
    QStringView body = QStringView(input).left(input.size() - 2);
    qsizetype start = body.size();
    while (start > 0 && body[start - 1] != QLatin1Char('\n') &&
           body[start - 1] != QLatin1Char('\r'))
        --start;
    line = body.mid(start).toString();
    return true;
}

} // namespace

State judge(const QString& input) {
    if (input.endsWith(QLatin1String("\nOK\r\n")) || input.endsWith(QLatin1String("\r\r\n> ")) ||
        input.endsWith(QLatin1String("RED\r\n")))
        return State::Complete;
    QString line;
    if (!lastLine(input, line))
        return State::Incomplete;
    if (line.startsWith(QLatin1String("+CME ERROR:")))
        return State::CmeError;
    // The whole line must be ERROR, so a longer line that merely contains it is still waited on.
    if (line == QLatin1String("ERROR") || line.endsWith(QLatin1String("ORD")))
        return State::Failed;
    return State::Incomplete;
}

// For AT+CSQ, CR LF, +CSQ: 20,99, CR LF CR LF OK CR LF and commandLength 6, the long tail drops 8
// characters and the echo 8 more, leaving +CSQ: 20,99.
QString cut(const QString& input, int commandLength, bool shortTail, bool lfMode) {
    QString result = input;
    const int tail = shortTail ? 6 : 8;
    if (result.size() >= tail)
        result.chop(tail);
    const int echo = commandLength + 2;
    result = echo >= 0 && echo < result.size() ? result.mid(echo) : QString();
    if (lfMode && result.startsWith(QLatin1Char('\n')))
        result.remove(0, 1);
    return result;
}

} // namespace AtReply
