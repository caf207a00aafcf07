// The converter's one way to print: every message goes to the context's stream.
#pragma once

#include "midi_converter.h"

#include <cstdarg>
#include <cstdio>

namespace quaver {

__attribute__((format(printf, 2, 3))) inline void say(const t_dat3_MidiConv* p, const char* fmt,
                                                      ...) {
    va_list ap;
    va_start(ap, fmt);
    vfprintf(p->msg, fmt, ap);
    va_end(ap);
}

} // namespace quaver
