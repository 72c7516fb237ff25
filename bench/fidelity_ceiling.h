// What the rhythm path of a record can reach at best, for the fidelity report:
// the real-valued quarter-rate rhythm (no rounding, no bit price) that fits the
// input best through the decoder's own linear chain (linear interpolation to half
// rate, then the four-tap filter), on top of the reference beats the encoder put
// in the record. Leads V1 to V6 are fitted each alone; I and II jointly for the
// six limb leads, each weighted as its PRDN weighs it (iteratively reweighted, so
// the mean of their PRDN is what is lowered, not the sum of squares).
//
// Also: the same with the limb leads fitted each alone (what their inconsistency
// in the input costs), and the 0.5-40 Hz floor that inconsistency sets even for a
// rhythm that could carry anything (the six band-passed limb leads as near as two
// signals I and II can come to them).
#pragma once

#include <vector>

#include "fidelity_figures.h"

namespace fidelity {

struct Ceiling {
    std::vector<Lead> signal;       // the best decoded leads, CSV order I, II, III, aVR, aVL, aVF, V1..V6
    std::vector<Lead> alone;        // the same with every lead fitted alone (not a record: I and II differ)
    std::vector<double> bandFloor;  // per limb lead (6): the band PRDN its inconsistency leaves; -1 if flat
};

// `x`: the twelve input leads; `reference`: the decoded leads of the record with
// its lead streams emptied (what the re-inserted reference beats alone give).
Ceiling rhythmCeiling(const std::vector<Lead>& x, const std::vector<Lead>& reference);

// The same with the reference beats free as well: per lead the real-valued
// rhythm and 300-sample reference beat that together, through the decoder's
// re-insertion at the record's beats (windows, phases and fades as the decoder
// makes them) and its chain, fit the input best. What the format can carry at
// all with the record's beat table. `beats`: (position, type) of each entry.
struct TableEntry {
    int position;
    int type;
};
Ceiling formatCeiling(const std::vector<Lead>& x, const std::vector<TableEntry>& beats);

// x split into three bands by zero-phase Butterworth low-passes of order 8: below
// 40 Hz, 40 to 62.5 Hz, above 62.5 Hz (the three add up to x).
void splitBands(const Lead& x, Lead& low, Lead& middle, Lead& high);

}  // namespace fidelity
