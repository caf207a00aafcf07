#include "cnumeric.h"

CNumericScope::CNumericScope() {
    // The thread's other categories stay as they are; only the numbers follow C.
    const locale_t base = duplocale(uselocale(static_cast<locale_t>(nullptr)));
    if (!base)
        return;
    m_own = newlocale(LC_NUMERIC_MASK, "C", base);
    if (!m_own) {
        freelocale(base);
        return;
    }
    m_previous = uselocale(m_own);
}

CNumericScope::~CNumericScope() {
    if (!m_own)
        return;
    uselocale(m_previous);
    freelocale(m_own);
}
