// Test support: every item code each catalogue knows, in one table. Tests and fuzz
// targets that walk "every item" take their lists from here, so an item added to
// a catalogue is covered everywhere once it is listed here.
#pragma once

#include <cstdint>
#include <span>

namespace ecgtest {

enum class Catalogue { ReadCompact, ReadExtended, WriteCompact, WriteExtended };

// Answered by both exports before any catalogue is chosen.
inline constexpr std::uint16_t kValidityItem = 5000;
inline constexpr std::uint16_t kDecodeItem = 3836;
inline constexpr std::uint16_t kDispatchItems[] = {kValidityItem, kDecodeItem};

inline constexpr std::uint16_t kReadCompactItems[] = {
    // blocks 0 and 1
    3001, 3002, 3003, 3004, 3005, 3006, 3007, 3009, 3010, 3011, 3012, 3019, 3208, 3209, 3211, 3280,
    3281, 3306, 3307, 3346, 3381, 3382, 3383, 3470, 3508, 3509, 3837, 3838, 3839, 3840, 3841, 3842,
    3852, 4089, 4090,
    // block 2 and the variable text
    3210, 3582, 3583, 3584, 3585, 3586, 3587, 3588, 3589, 3590, 3591, 3596, 3597, 3598, 3599, 3600,
    3601, 3602, 3603, 3604, 3605, 3607, 3608, 3722,
    // waveform section and decoded waveforms
    3700, 3701, 3702, 3703, 3704, 3705, 3706, 3707, 3708, 3709, 3710, 3711, 3712, 3713, 3714, 3715,
    3716, 3717, 3718, 3719, 3720, 3721, 3723, 3724, 3725, 3726, 3727, 3728, 3729, 3730, 3731, 3732,
    3733, 3734, 3735, 3736, 3737, 3738, 3739, 3740, 3741, 4077, 4078, 4079,
};

inline constexpr std::uint16_t kReadExtendedItems[] = {
    3001, 3002, 3003, 3004, 3005, 3006, 3007, 3009, 3010, 3011, 3012, 3016, 3017, 3019, 3208, 3209,
    3211, 3280, 3281, 3306, 3307, 3346, 3381, 3382, 3383, 3470, 3508, 3509, 3837, 3838, 3839, 3852,
    4089, 4090,
    3210, 3582, 3583, 3584, 3585, 3586, 3587, 3588, 3589, 3590, 3591, 3596, 3597, 3598, 3599, 3600,
    3601, 3602, 3603, 3604, 3607, 3722,
    3700, 3701, 3702, 3703, 3704, 3705, 3706, 3707, 3708, 3709, 3710, 3711, 3712, 3713, 3714, 3715,
    3716, 3717, 3718, 3719, 3720, 3721, 3723, 3724, 3725, 3726, 3727, 3728, 3729, 3730, 3731, 3732,
    3733, 3734, 3735, 3736, 3737, 3738, 3739, 3740, 3741, 4077, 4078, 4079,
};

inline constexpr std::uint16_t kWriteCompactItems[] = {
    3001, 3002, 3003, 3004, 3005, 3006, 3007, 3009, 3010, 3011, 3208, 3209, 3280, 3281,
    3306, 3346, 3382, 3470, 3582, 3583, 3584, 3585, 3586, 3587, 3588, 3589, 3590, 3591,
    3598, 3600, 3601, 3602, 3603, 3604, 3840, 3841, 3852, 4089, 4090, 5001,
};

inline constexpr std::uint16_t kWriteExtendedItems[] = {
    3001, 3002, 3003, 3004, 3005, 3006, 3007, 3009, 3010, 3011, 3012, 3016, 3017, 3208,
    3209, 3280, 3281, 3306, 3346, 3382, 3470, 3582, 3583, 3584, 3585, 3586, 3587, 3588,
    3589, 3590, 3591, 3598, 3601, 3602, 3603, 3852, 4089, 4090, 5001,
};

static_assert(std::size(kReadCompactItems) == 103);
static_assert(std::size(kReadExtendedItems) == 100);
static_assert(std::size(kWriteCompactItems) == 40);
static_assert(std::size(kWriteExtendedItems) == 39);

constexpr std::span<const std::uint16_t> catalogueItems(Catalogue catalogue) {
    switch (catalogue) {
        case Catalogue::ReadCompact: return kReadCompactItems;
        case Catalogue::ReadExtended: return kReadExtendedItems;
        case Catalogue::WriteCompact: return kWriteCompactItems;
        case Catalogue::WriteExtended: return kWriteExtendedItems;
    }
    return {};
}

// Read items that take `index` (a header group, a mark-table entry).
constexpr bool itemUsesIndex(std::uint16_t code) {
    return (code >= 3712 && code <= 3716) || code == 4078 || code == 4079;
}

// Items whose answer depends only on the WaveBlock a decode filled.
constexpr bool isDecodedWaveformItem(std::uint16_t code) {
    return (code >= 3700 && code <= 3711) || code == 3720 || (code >= 3730 && code <= 3741);
}

}  // namespace ecgtest
