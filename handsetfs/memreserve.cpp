#include "memreserve.h"

#include <cmath>

bool FfsMemWouldBeLow(int64_t freeBytes, int64_t totalBytes) {
    if (freeBytes < kFfsMemReserveBytes)
        return true;
    if (totalBytes <= 0)
        return false;
    return std::nearbyint(double(freeBytes) / double(totalBytes) * 100.0) < kFfsMemReservePercent;
}
