#pragma once
// Qt hands the desktop's LC_NUMERIC to the C library, so a C library that formats numbers
// with printf would write "10,4" into a file on a German desktop. While a CNumericScope
// lives, this thread formats and reads numbers by the C rules; the rest of the program and
// the other threads keep the desktop's.

#include <locale.h>

class CNumericScope {
public:
    CNumericScope();
    ~CNumericScope();
    CNumericScope(const CNumericScope&) = delete;
    CNumericScope& operator=(const CNumericScope&) = delete;

private:
    locale_t m_own = nullptr;
    locale_t m_previous = nullptr;
};
