#include "error_limit.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "closed_loop.h"
#include "encoder_workspace.h"
#include "format/leads.h"
#include "platform/platform.h"
#include "scale.h"
#include "wave/core.h"

namespace ecgplug::writer {

namespace {

// III, aVR, aVL, aVF from I and II, as the decoder derives them.
constexpr auto& kLimbLeads = format::kDerivedLeadWeights;

double mean(const double* x) {
    double sum = 0.0;
    for (int n = 0; n < kFullRateSamples; ++n) sum += x[n];
    return sum / kFullRateSamples;
}

// Worst |(x - mean x) - y| over one lead, y decoded lead `lead` (mean removed, decoded units).
double worstOfLead(const double* x, const EncoderWorkspace& w, int lead) {
    const double centre = mean(x);
    double worst = 0.0;
    for (int n = 0; n < kFullRateSamples; ++n) {
        const double decoded = centredSample(w, lead, n) * kRhythmMicrovoltsPerUnit;
        worst = std::max(worst, std::abs(x[n] - centre - decoded));
    }
    return worst;
}

// After decodeThroughCore: the limb leads derived and the means removed, as a host gets them.
double worstError(const StoredLeads& leads, EncoderWorkspace& w) {
    double worst = 0.0;
    for (int lead = 0; lead < kStoredLeadCount; ++lead)
        worst = std::max(worst, worstOfLead(leads.microvolts[lead], w, lead));
    for (int k = 0; k < kDerivedLeadCount; ++k) {
        for (int n = 0; n < kFullRateSamples; ++n)
            w.work[n] = kLimbLeads[k][0] * leads.microvolts[0][n] + kLimbLeads[k][1] * leads.microvolts[1][n];
        worst = std::max(worst, worstOfLead(w.work, w, kStoredLeadCount + k));
    }
    return worst;
}

struct Trial {
    WriterError error;
    double worst;
};

// Encodes at `quality` into `encoded` and measures it.
Trial encodeAt(const StoredLeads& leads, EncoderOptions options, int quality, EncodedWaveforms& encoded,
               EncoderWorkspace& w) {
    options.quality = quality;
    if (WriterError e = encodeWaveforms(leads, options, encoded); e != WriterError::None) return {e, 0.0};
    if (!decodeThroughCore(encoded, true, w)) return {WriterError::BadSignal, 0.0};
    return {WriterError::None, worstError(leads, w)};
}

}  // namespace

WriterError worstDecodedError(const StoredLeads& leads, const EncodedWaveforms& encoded, double& microvolts) {
    platform::ScratchBlock block = platform::takeScratch(sizeof(EncoderWorkspace));
    if (block.bytes == nullptr) return WriterError::OutOfMemory;
    auto* w = reinterpret_cast<EncoderWorkspace*>(block.bytes);
    const bool decoded = decodeThroughCore(encoded, true, *w);
    if (decoded) microvolts = worstError(leads, *w);
    platform::releaseScratch(block);
    return decoded ? WriterError::None : WriterError::BadSignal;
}

ErrorLimitResult encodeWithinError(const StoredLeads& leads, const EncoderOptions& options, double maxMicrovolts,
                                   EncodedWaveforms& encoded) {
    if (!(maxMicrovolts > 0.0) || !std::isfinite(maxMicrovolts)) return {WriterError::ValueOutOfRange, 0, 0.0, false};
    platform::ScratchBlock block = platform::takeScratch(sizeof(EncoderWorkspace) + sizeof(EncodedWaveforms));
    if (block.bytes == nullptr) return {WriterError::OutOfMemory, 0, 0.0, false};
    // A zero-filled block holds both: every member is a plain number.
    auto* w = reinterpret_cast<EncoderWorkspace*>(block.bytes);
    auto* trial = reinterpret_cast<EncodedWaveforms*>(block.bytes + sizeof(EncoderWorkspace));
    const Trial top = encodeAt(leads, options, kMaxQuality, encoded, *w);
    ErrorLimitResult result{top.error, kMaxQuality, top.worst, false};
    if (top.error == WriterError::None && top.worst <= maxMicrovolts) {
        // `encoded` holds the lowest quality found within the limit, `high`;
        // unless quality 1 is within it, every quality at or below `low` is outside.
        result.met = true;
        int low = kMinQuality;
        int high = kMaxQuality;
        const Trial bottom = encodeAt(leads, options, kMinQuality, *trial, *w);
        if (bottom.error != WriterError::None) {
            result.error = bottom.error;
        } else if (bottom.worst <= maxMicrovolts) {
            high = kMinQuality;  // a lenient limit: the smallest record of all
            std::memcpy(static_cast<void*>(&encoded), trial, sizeof encoded);
            result.worstMicrovolts = bottom.worst;
        }
        while (result.error == WriterError::None && high - low > 1) {
            const int middle = (low + high) / 2;
            const Trial t = encodeAt(leads, options, middle, *trial, *w);
            if (t.error != WriterError::None) {
                result.error = t.error;
                continue;
            }
            if (t.worst <= maxMicrovolts) {
                high = middle;
                std::memcpy(static_cast<void*>(&encoded), trial, sizeof encoded);
                result.worstMicrovolts = t.worst;
            } else {
                low = middle;
            }
        }
        result.quality = high;
    }
    platform::releaseScratch(block);
    return result;
}

}  // namespace ecgplug::writer
