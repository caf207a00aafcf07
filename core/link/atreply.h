#pragma once
// Judging and cutting the raw input that answers an AT command. Pure functions, so the
// fuzzer and the link share them.

#include <QString>

namespace AtReply {

enum class State {
    Incomplete, // wait for more input
    Complete,   // a positive reply: "OK", the prompt, or a "...RED" final line
    CmeError,   // the final line is "+CME ERROR: n"
    Failed      // the final line is "ERROR" (or ends in "ORD"): recover and maybe re-send
};

// Looks only at the end of the input: a phone book entry named "+CME ERROR: 3" or
// "MIRROR" is data, not an outcome.
State judge(const QString& input);

// The reply without its tail (6 characters with the short tail, else 8) and without the
// echoed command and the CR LF behind it; in LF mode one leading LF goes too. Input shorter
// than the tail keeps its end; input shorter than the echo gives an empty reply.
QString cut(const QString& input, int commandLength, bool shortTail, bool lfMode);

} // namespace AtReply
