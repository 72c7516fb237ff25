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
// Steps of each least-squares fit of the model where a level stops it early
// (the rounding and the search take up what is left).
constexpr int kQuickFitSteps = 12;
constexpr int kFitSteps = 30;

// Each level takes longer than the one below it. From level 4 on the closed
// loop pays for itself; there the first rhythm is only where the loop starts:
// level 4 codes it once with a short search, and in the loop chooses each
// beat's place again but keeps the beats' common shift of the first fit (the
// shift's refits cost more than they gain there); level 5 chooses that again too.
constexpr SearchEffort kLevels[kMostEffort + 1] = {
    {1, false, false, {kPlain, false}, false, {kPlain, false}, false, false, kQuickFitSteps},
    {4, true, true, {kBrief, false}, false, {kPlain, false}, false, false, 0},
    {4, true, true, {kShort, true}, false, {kPlain, false}, false, false, 0},
    {4, true, true, {kMedium, true}, false, {kPlain, false}, false, false, 0},
    {4, true, true, {kShort, false}, true, {kSteady, true}, true, false, kFitSteps},
    {4, true, true, {kShort, false}, true, {kSteady, true}, true, true, 0},
    {4, true, true, {kSteady, true}, true, {kSteady, true}, true, true, 0},
    {4, true, true, {kLonger, true}, true, {kLonger, true}, true, true, 0},
    {4, true, true, {kFullRhythmSearch, true}, true, {kFullRhythmSearch, true}, true, true, 0},
};

}  // namespace

SearchEffort searchEffort(int effort) { return kLevels[std::clamp(effort, kLeastEffort, kMostEffort)]; }

}  // namespace ecgplug::writer
