// Internal to the writer: a record made to keep every decoded sample within a
// given distance of the input.
//
// The worst error is taken over the twelve leads a host shows: the eight stored
// leads, and III, aVR, aVL and aVF as the decoder derives them against the same
// combinations of the input's I and II (only I and II are stored), each lead's
// mean removed as the decoder removes it. The quality is found by bisection
// from 1 to 100 (the error falls as the quality rises): the lowest, so the
// smallest record, whose worst error stays within the limit.
#pragma once

#include "wave_encoder.h"
#include "writer_error.h"

namespace ecgplug::writer {

// The worst absolute difference in microvolts between `leads` and the record
// `encoded` decodes to, as above.
WriterError worstDecodedError(const StoredLeads& leads, const EncodedWaveforms& encoded, double& microvolts);

struct ErrorLimitResult {
    WriterError error;
    int quality;             // the quality `encoded` was made with
    double worstMicrovolts;  // its worst decoded error
    bool met;                // false: not even quality 100 keeps within the limit (its record is given)
};

// Encodes `leads` at the lowest quality whose worst decoded error is at most
// `maxMicrovolts` (positive). `options.quality` is not read. Errors: those of
// encodeWaveforms, ValueOutOfRange for a limit that is not a positive number.
ErrorLimitResult encodeWithinError(const StoredLeads& leads, const EncoderOptions& options, double maxMicrovolts,
                                   EncodedWaveforms& encoded);

}  // namespace ecgplug::writer
