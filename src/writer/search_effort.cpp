#include "search_effort.h"

#include <algorithm>

namespace ecgplug::writer {

namespace {

// {relax sweeps, refine steps, rounding paths, whole sweeps, quick}
constexpr RhythmSearch kPlain{0, 0, 1, 0, true};
constexpr RhythmSearch kBrief{0, 1, 1, 1, true};
constexpr RhythmSearch kShort{0, 2, 4, 2, true};
constexpr RhythmSearch kMedium{0, 3, 8, 3, true};
constexpr RhythmSearch kSteady{0, 3, kRoundingPaths, 3, true};
constexpr RhythmSearch kLonger{2, 3, kRoundingPaths, 6, true};
constexpr RhythmSearch kLong{10, 3, kRoundingPaths, 12, true};

// Each level takes longer than the one below it. From level 4 on the closed
// loop pays for itself; there the first rhythm is only where the loop starts:
// level 4 codes it once with a short search.
constexpr SearchEffort kLevels[kMostEffort + 1] = {
    {1, false, false, {kPlain, false}, false, {kPlain, false}},
    {4, true, true, {kBrief, false}, false, {kPlain, false}},
    {4, true, true, {kShort, true}, false, {kPlain, false}},
    {4, true, true, {kMedium, true}, false, {kPlain, false}},
    {4, true, true, {kShort, false}, true, {kSteady, true}},
    {4, true, true, {kSteady, true}, true, {kSteady, true}},
    {4, true, true, {kLonger, true}, true, {kLonger, true}},
    {4, true, true, {kLong, true}, true, {kLong, true}},
    {4, true, true, {kFullRhythmSearch, true}, true, {kFullRhythmSearch, true}},
};

}  // namespace

SearchEffort searchEffort(int effort) { return kLevels[std::clamp(effort, kLeastEffort, kMostEffort)]; }

}  // namespace ecgplug::writer
