// Internal to the waveform encoder: all of its working memory, taken as one
// zero-filled scratch block per encode.
#pragma once

#include <cstdint>

#include "beat_classes.h"
#include "beat_places.h"
#include "qrs_detector.h"
#include "rates.h"
#include "reference_beats.h"
#include "reference_refit.h"
#include "rhythm_coder.h"
#include "run_code.h"
#include "wave/core.h"
#include "wave_encoder.h"
#include "wave_section.h"

namespace ecgplug::writer {

inline constexpr int kJudgedLeads = kStoredLeadCount + kDerivedLeadCount;  // the twelve leads of the figures

struct JudgedLeadWeight {
    double energy;  // the lead's own, centred, in half-rate units squared
    double band;    // what its 0.5 to 40 Hz error's energy weighs
    double full;    // what its full band's error energy weighs
};

struct EncoderWorkspace {
    // Signals, in half-rate units.
    double signal[kStoredLeadCount][kFullRateSamples];   // the input, centred and clipped
    double target[kStoredLeadCount][kFullRateSamples];   // signal less what the re-insertion adds
    double half[kStoredLeadCount][kHalfRateSamples];     // half-rate fit
    double baseline[kStoredLeadCount][kHalfRateSamples]; // its baseline wander
    double work[kFullRateSamples];
    double window[kFullRateSamples];
    double references[kStoredLeadCount][kReferenceLength];
    // What no I and II could give of the input's own limb leads, when it has
    // them: leads 0 to 7 stored, 8 to 11 III, aVR, aVL, aVF (zero for the rest).
    LeadError inconsistency[kJudgedLeads];
    // How the first pass of the rhythm weighs each of the twelve leads' errors
    // (set once judgedWeighed): by the signal alone.
    JudgedLeadWeight judgedWeights[kJudgedLeads];
    bool judgedWeighed;

    // Beats.
    int fiducials[kMaxDetectedBeats];
    bool dominant[kMaxDetectedBeats];
    TableBeat beats[kMaxDetectedBeats];
    double leadWeights[kStoredLeadCount][kStoredLeadCount];  // how the leads' errors count, the limb leads through I and II
    int beatCount;

    // Coded values.
    // The decoded record's error against the signal, and the same through the band-pass.
    double decodedError[kStoredLeadCount][kFullRateSamples];
    double decodedBandError[kStoredLeadCount][kFullRateSamples];
    // The record before the reference beats are fitted again, with what the rest of the encode reads of it.
    EncodedWaveforms earlier;
    TableBeat earlierBeats[kMaxDetectedBeats];
    std::int16_t earlierReferenceDecoded[kStoredLeadCount][kReferenceLength];
    std::int32_t referenceValues[kStoredLeadCount * kReferenceLength];
    std::int16_t referenceDecoded[kStoredLeadCount][kReferenceLength];  // half rate, as the decoder rebuilds them
    std::int32_t leadValues[kStoredLeadCount][kQuarterRateSamples];

    // Stages' own memory.
    QrsScratch qrs;
    ClassScratch classes;
    ReferenceScratch reference;
    RefitScratch refit;
    PlaceScratch places;
    RhythmScratch rhythm;
    ModelColumns columns;
    FiltFiltScratch filter;
    FitScratch fit;

    // The decode: what the driver of item 3836 hands to the core, and what it gives.
    BeatEntry beatTable[kBeatTableCapacity];
    std::int16_t decodeStorage[directDecodeCells(kHalfRateSamples)];
    std::int16_t decodedLeads[kRhythmLeadAreas * kFullRateSamples];  // lead after lead, centred
    RhythmMeans decodedMeans;
    ReferenceBuffer decodedReference;
};

}  // namespace ecgplug::writer
