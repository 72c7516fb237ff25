#include "search_effort.h"

#include <algorithm>

namespace ecgplug::writer {

SearchEffort searchEffort(int effort) {
    // {weighed search, {relax sweeps, refine steps, rounding paths, whole sweeps, quick}, reweighed, closed loop}
    static constexpr SearchEffort kLevels[kMostEffort + 1] = {
        {false, {0, 0, 1, 0, true}, false, false},
        {true, {0, 1, 1, 1, true}, false, false},
        {true, {0, 2, 4, 2, true}, true, false},
        {true, {0, 2, 8, 2, true}, true, true},
        {true, {0, 3, 16, 3, true}, true, true},
        {true, {0, 3, 16, 6, true}, true, true},
        {true, {2, 3, 16, 8, true}, true, true},
        {true, {10, 3, kRoundingPaths, 12, true}, true, true},
        {true, kFullRhythmSearch, true, true},
    };
    return kLevels[std::clamp(effort, kLeastEffort, kMostEffort)];
}

}  // namespace ecgplug::writer
