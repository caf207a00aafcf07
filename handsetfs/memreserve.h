#pragma once
// The free memory a handset must keep: below either bound the memory gauge warns.

#include <cstdint>

inline constexpr int64_t kFfsMemReserveBytes = 40000;
inline constexpr int kFfsMemReservePercent = 5;

// Whether `freeBytes` left of `totalBytes` is below the reserve (the percentage rounded
// half to even, as the gauge shows it).
bool FfsMemWouldBeLow(int64_t freeBytes, int64_t totalBytes);
