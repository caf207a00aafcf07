/*
 * Opens help topics through Help and tests a typed time character by character, so "9:30", "+1:30"
 * and "24:00" are refused while "23:59" passes.
 */
#include "mdldiv.h"

#include "help.h"

void ShowHelpTopic(int16_t topic) {
    Help::showTopic(topic);
}

bool IsValidTimeText(const QString& text) {
    if (text.size() != 5 || text[2] != QLatin1Char(':'))
        return false;
    auto digit = [&](int i) {
        const char16_t u = text[i].unicode();
        return u >= '0' && u <= '9' ? u - '0' : -1;
    };
    const int h1 = digit(0), h2 = digit(1), m1 = digit(3), m2 = digit(4);
    if (h1 < 0 || h2 < 0 || m1 < 0 || m2 < 0)
        return false;
    return h1 * 10 + h2 <= 23 && m1 * 10 + m2 <= 59;
}
