#include "memreserve.h"

#include <cmath>

namespace {

// Nothing when the whole number lies outside int64_t: a handset's answer may be any number
// below 2^63, and a double of it can round up to 2^63 itself.
std::optional<int64_t> roundHalfEven(double v) {
    constexpr double kLimit = 9223372036854775808.0; // 2^63
    const double whole = std::nearbyint(v);
    if (!(whole >= -kLimit && whole < kLimit))
        return std::nullopt;
    return static_cast<int64_t>(whole);
}

} // namespace

int64_t FfsMemDivisor(int64_t totalBytes) {
    if (totalBytes >= 0 && totalBytes <= 10000)
        return 1;
    if (totalBytes > 10000 && totalBytes <= 100000)
        return 10;
    if (totalBytes > 100000 && totalBytes <= 1000000)
        return 100;
    return 1000;
}

int64_t FfsMemBarMaximum(int64_t totalBytes) {
    return roundHalfEven(double(totalBytes) / double(FfsMemDivisor(totalBytes)) + 1.0).value_or(0);
}

std::optional<FfsMemReading> FfsMemRead(int64_t freeBytes, int64_t totalBytes) {
    const int64_t maximum = FfsMemBarMaximum(totalBytes);
    const std::optional<int64_t> value =
        roundHalfEven(double(freeBytes) / double(FfsMemDivisor(totalBytes)));
    if (maximum < 1 || maximum > INT32_MAX || !value || *value < 0 || *value > maximum)
        return std::nullopt;
    FfsMemReading r;
    r.value = *value;
    // The bar's steps, not the bytes: the percent is what the gauge's text says.
    r.percent = roundHalfEven(double(r.value) / double(maximum) * 100.0).value_or(0);
    r.low = freeBytes < kFfsMemReserveBytes || r.percent < kFfsMemReservePercent;
    return r;
}

bool FfsMemWouldBeLow(int64_t freeBytes, int64_t totalBytes) {
    const std::optional<FfsMemReading> r = FfsMemRead(freeBytes, totalBytes);
    return r ? r->low : freeBytes < kFfsMemReserveBytes;
}
