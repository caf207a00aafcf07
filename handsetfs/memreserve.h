#pragma once
// The free memory a handset must keep: below either bound the memory gauge warns. The gauge
// and the upload's reserve question read the memory through the same computation.

#include <cstdint>
#include <optional>

inline constexpr int64_t kFfsMemReserveBytes = 40000;
inline constexpr int kFfsMemReservePercent = 5;

// The gauge's scale for a total: bytes per step of the bar, and the bar's maximum.
int64_t FfsMemDivisor(int64_t totalBytes);
int64_t FfsMemBarMaximum(int64_t totalBytes);

// What the gauge shows for `freeBytes` left of `totalBytes`: the bar's value, the whole
// percent of its text and the low state. Nothing when the bar cannot show the value.
struct FfsMemReading {
    int64_t value = 0;
    int64_t percent = 0;
    bool low = false;
};
std::optional<FfsMemReading> FfsMemRead(int64_t freeBytes, int64_t totalBytes);

// Whether the gauge would show `freeBytes` left of `totalBytes` as low.
bool FfsMemWouldBeLow(int64_t freeBytes, int64_t totalBytes);
