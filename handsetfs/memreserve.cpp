#include "memreserve.h"

#include <cmath>

namespace {

int64_t roundHalfEven(double v) {
    return int64_t(std::nearbyint(v));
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
    return roundHalfEven(double(totalBytes) / double(FfsMemDivisor(totalBytes)) + 1.0);
}

std::optional<FfsMemReading> FfsMemRead(int64_t freeBytes, int64_t totalBytes) {
    const int64_t maximum = FfsMemBarMaximum(totalBytes);
    FfsMemReading r;
    r.value = roundHalfEven(double(freeBytes) / double(FfsMemDivisor(totalBytes)));
    if (maximum < 1 || maximum > INT32_MAX || r.value < 0 || r.value > maximum)
        return std::nullopt;
    // The bar's steps, not the bytes: the percent is what the gauge's text says.
    r.percent = roundHalfEven(double(r.value) / double(maximum) * 100.0);
    r.low = freeBytes < kFfsMemReserveBytes || r.percent < kFfsMemReservePercent;
    return r;
}

bool FfsMemWouldBeLow(int64_t freeBytes, int64_t totalBytes) {
    const std::optional<FfsMemReading> r = FfsMemRead(freeBytes, totalBytes);
    return r ? r->low : freeBytes < kFfsMemReserveBytes;
}
