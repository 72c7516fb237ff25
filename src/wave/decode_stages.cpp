/*
 * Binds each instruction path to a constant table of function pointers, so that a decode picks its
 * path once and then runs every stage through the table it was handed.
 */
#include "decode_stages.h"

#include "bit_reader.h"
#include "reference_beats.h"
#include "reinsertion.h"
#include "rhythm_leads.h"
#include "rhythm_output.h"

namespace ecgplug {
namespace {

using platform::LanesPath;

// Stages whose wider forms would gain nothing take the base form.
constexpr DecodeStages kBaseStages{
    &decodeLeadAndReferenceStreams<LanesPath::base>, &reinsertReferenceBeats<LanesPath::base>,
    &outputRhythm<LanesPath::base>, &upsampleReference<LanesPath::base>, &warmCodeTables<LanesPath::base>,
};
constexpr DecodeStages kAvx2Stages{
    &decodeLeadAndReferenceStreams<LanesPath::avx2>, &reinsertReferenceBeats<LanesPath::avx2>,
    &outputRhythm<LanesPath::avx2>, &upsampleReference<LanesPath::base>, &warmCodeTables<LanesPath::base>,
};
constexpr DecodeStages kAvx512Stages{
    &decodeLeadAndReferenceStreams<LanesPath::avx512>, &reinsertReferenceBeats<LanesPath::avx512>,
    &outputRhythm<LanesPath::avx512>, &upsampleReference<LanesPath::avx512>, &warmCodeTables<LanesPath::avx512>,
};

}  // namespace

const DecodeStages& decodeStagesFor(LanesPath path) {
    switch (path) {
        case LanesPath::avx512: return kAvx512Stages;
        case LanesPath::avx2: return kAvx2Stages;
        // Base leaves the switch instead of returning in it, so a value outside the three also
        // ends at the base table.
        case LanesPath::base: break;
    }
    return kBaseStages;
}

// The tables are constants, so the reference stays valid after the call and threads can share it
// without a lock.
const DecodeStages& decodeStages() { return decodeStagesFor(platform::widestLanesPath()); }

}  // namespace ecgplug
