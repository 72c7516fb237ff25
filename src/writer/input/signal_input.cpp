/*
 * Checks a multi-lead signal and turns it into a fixed-length window of eight stored leads in
 * microvolts at the record's rate. prepareSignal maps names to columns first, then checks lengths,
 * finiteness, rate and window, then settles the units, and only then resamples, scales and clips
 * lead by lead. Later steps lean on the earlier ones, so the order of the checks matters. A failed
 * check ends the work with a reason and no leads; lesser changes to the signal become warnings.
 */
#include "signal_input.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "resample.h"
#include "writer/rates.h"
#include "writer/scale.h"

namespace ecgplug::writer {

namespace {

using format::kDerivedLeadNames;

constexpr double kRecordSeconds = kFullRateSamples / kSampleRate;
// The span of one lead the encoder holds without clipping: its half-rate limit
// less the room it keeps for filter overshoot, rounded down.
constexpr double kHeldSpanMicrovolts = 39000.0;
// A lead with more than this share of its samples clipped is no longer the
// recording: refused rather than encoded.
constexpr double kLargestClippedShare = 0.1;
// Millivolts read as microvolts: every stored lead within this span, with
// fractional steps in most samples.
constexpr double kMillivoltLookingSpan = 500.0;
constexpr int kClipTimesListed = 5;

std::string number(double value, const char* format = "%g") {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Both strings must end together, so "V1" does not match "V10". Only case is forgiven; a space or
// a "Lead " prefix makes the names differ.
bool sameName(const std::string& a, const char* b) {
    std::size_t n = 0;
    for (; n < a.size() && b[n] != '\0'; ++n)
        if (std::toupper(static_cast<unsigned char>(a[n])) != std::toupper(static_cast<unsigned char>(b[n])))
            return false;
    return n == a.size() && b[n] == '\0';
}

// Detect would land in the default, but prepareSignal has replaced it with Microvolts by the time
// this is called.
double unitFactor(SignalUnits units) {
    switch (units) {
        case SignalUnits::Millivolts: return 1e3;
        case SignalUnits::Volts: return 1e6;
        default: return 1.0;
    }
}

// Judges the whole recording, not just the chosen window, on the raw values. One lead spanning 500
// or more settles the answer as no; otherwise more than half of the samples, pooled over the
// stored leads, must have a fractional part. Whole-number samples therefore never count as
// millivolts, however small their span.
bool looksLikeMillivolts(const SignalInput& input, const int (&column)[kStoredLeadCount]) {
    std::size_t fractional = 0;
    std::size_t total = 0;
    for (int lead = 0; lead < kStoredLeadCount; ++lead) {
        const auto& x = input.leads[static_cast<std::size_t>(column[lead])];
        if (x.empty()) continue;
        const auto [lo, hi] = std::minmax_element(x.begin(), x.end());
        if (*hi - *lo >= kMillivoltLookingSpan) return false;
        for (double v : x) fractional += v != std::floor(v);
        total += x.size();
    }
    return total > 0 && 2 * fractional > total;
}

// The low end of the kHeldSpanMicrovolts window that holds the most samples,
// centred on the samples it holds.
double bestWindowLow(std::vector<double> sorted) {
    // Sorting makes every candidate window a contiguous run, so two indexes that only move forward
    // find the fullest one. The vector is taken by value because the caller still needs its
    // samples in time order.
    std::sort(sorted.begin(), sorted.end());
    std::size_t best = 0;
    double middle = 0.0;
    for (std::size_t first = 0, last = 0; first < sorted.size(); ++first) {
        while (last < sorted.size() && sorted[last] - sorted[first] <= kHeldSpanMicrovolts) ++last;
        // The strict comparison keeps the lowest window when several hold equally many samples.
        if (last - first > best) {
            best = last - first;
            middle = 0.5 * (sorted[first] + sorted[last - 1]);
        }
    }
    // Centring shares the spare room evenly. Samples from -500 to 1500 have their middle at 500,
    // so the low end is -19000 and the caller's high end 20000.
    return middle - 0.5 * kHeldSpanMicrovolts;
}

// The two vectors run in parallel, one time and one value per clipped sample. Seven clipped
// samples give five listed entries and "and 2 more".
std::string clipWarning(const char* lead, const std::vector<double>& times, const std::vector<double>& values) {
    std::string text = std::to_string(times.size()) + (times.size() == 1 ? " sample" : " samples") + " of lead " +
                       lead + " beyond what a record holds, clipped: ";
    for (std::size_t i = 0; i < times.size() && i < kClipTimesListed; ++i)
        text += (i ? ", " : "") + number(times[i], "%.3f") + " s (" + number(values[i], "%.0f") + " uV)";
    if (times.size() > kClipTimesListed) text += " and " + std::to_string(times.size() - kClipTimesListed) + " more";
    return text;
}

// One lead at 500 Hz from the window's start, exactly kFullRateSamples long.
bool windowAt500Hz(const std::vector<double>& x, double rate, double start, std::vector<double>& out,
                   std::string& error) {
    std::vector<double> resampled;
    // The pointer spares a copy when the rate already matches; otherwise it is moved to the
    // resampled data.
    const std::vector<double>* full = &x;
    if (rate != kSampleRate) {
        if (!resampleLead(x, rate, kSampleRate, resampled, error)) return false;
        full = &resampled;
    }
    // The cut comes after resampling the whole lead, so the filter works on the real samples
    // around the window rather than on an artificial edge. A start of 2.5 s gives index 1250.
    const auto first = static_cast<std::size_t>(std::llround(start * kSampleRate));
    // Rounding of the start and the half-sample allowance in prepareSignal can leave the source
    // slightly short. Filling with the last sample first holds the level there instead of dropping
    // to zero.
    out.assign(kFullRateSamples, full->empty() ? 0.0 : full->back());
    for (std::size_t n = 0; n < kFullRateSamples && first + n < full->size(); ++n) out[n] = (*full)[first + n];
    return true;
}

}  // namespace

bool signalUnitsFromText(const std::string& text, SignalUnits& units) {
    // The two byte strings are the micro sign and the Greek letter mu in UTF-8, which look alike.
    // "uV" is matched in any case, "mV" and "V" exactly. An unknown word leaves `units` untouched.
    if (sameName(text, "uV") || text == "\xC2\xB5V" || text == "\xCE\xBCV") units = SignalUnits::Microvolts;
    else if (text == "mV") units = SignalUnits::Millivolts;
    else if (text == "V") units = SignalUnits::Volts;
    else return false;
    return true;
}

PreparedSignal prepareSignal(const SignalInput& input) {
    PreparedSignal result;
    const std::string source = input.sourceName.empty() ? std::string("input") : input.sourceName;
    // Moves `result` out, so each use must be returned at once. Warnings and clip counts gathered
    // before the refusal travel with it.
    const auto refuse = [&](SignalRefusal reason, const std::string& why) {
        result.leads.reset();
        result.reason = reason;
        result.refusal = source + ": " + why;
        return std::move(result);
    };

    if (input.leads.size() != input.leadNames.size()) return refuse(SignalRefusal::Leads, "one name is needed for every lead");
    // Index of each stored lead in the input, -1 until found. A duplicate refuses at once, whereas
    // missing names are collected so that one message lists them all.
    int column[kStoredLeadCount];
    std::string missing;
    for (int lead = 0; lead < kStoredLeadCount; ++lead) {
        column[lead] = -1;
        for (std::size_t i = 0; i < input.leadNames.size(); ++i) {
            if (!sameName(input.leadNames[i], kStoredLeadNames[lead])) continue;
            if (column[lead] >= 0) return refuse(SignalRefusal::Leads, std::string("lead ") + kStoredLeadNames[lead] + " appears twice");
            column[lead] = static_cast<int>(i);
        }
        if (column[lead] < 0) missing += (missing.empty() ? "" : ", ") + std::string(kStoredLeadNames[lead]);
    }
    if (!missing.empty()) return refuse(SignalRefusal::Leads, "no lead " + missing + " (a record stores I, II and V1 to V6)");
    // The derived leads, when each is there once: targets for I and II, never stored.
    int derivedColumn[kDerivedLeadCount];
    // All or nothing: a derived lead that is absent or given twice does not refuse the signal, it
    // only turns the whole derived set off.
    bool derivedGiven = true;
    for (int lead = 0; lead < kDerivedLeadCount; ++lead) {
        derivedColumn[lead] = -1;
        for (std::size_t i = 0; i < input.leadNames.size(); ++i) {
            if (!sameName(input.leadNames[i], kDerivedLeadNames[lead])) continue;
            if (derivedColumn[lead] >= 0) derivedGiven = false;
            derivedColumn[lead] = static_cast<int>(i);
        }
        derivedGiven = derivedGiven && derivedColumn[lead] >= 0;
    }

    // front() has an element here, since all stored leads were found above.
    const std::size_t length = input.leads.front().size();
    for (std::size_t i = 0; i < input.leads.size(); ++i)
        if (input.leads[i].size() != length)
            return refuse(SignalRefusal::Leads, "lead " + input.leadNames[i] + " has " + std::to_string(input.leads[i].size()) +
                          " samples, lead " + input.leadNames[0] + " " + std::to_string(length));
    // Rows form the outer loop so that the message names the earliest bad row. Every input lead is
    // checked, even those not stored, and the sorting and span tests further down need finite
    // values.
    for (std::size_t row = 0; row < length; ++row)
        for (std::size_t i = 0; i < input.leads.size(); ++i)
            if (!std::isfinite(input.leads[i][row]))
                return refuse(SignalRefusal::NotFinite, input.rowWord + " " + std::to_string(static_cast<std::size_t>(input.firstRow) + row) + ", column " +
                              input.leadNames[i] + ": " + number(input.leads[i][row]) +
                              " cannot be encoded (a sample is a finite number)");

    const double rate = input.samplesPerSecond;
    // The finiteness test is needed because a NaN would pass both range comparisons.
    if (!std::isfinite(rate) || rate < 50.0 || rate > 100000.0)
        return refuse(SignalRefusal::Rate, "sampling rate " + number(rate) + " Hz is not one an ECG is recorded at (50 to 100000 Hz)");
    const double start = input.startSeconds;
    if (!std::isfinite(start) || start < 0.0) return refuse(SignalRefusal::Window, "the window start " + number(start) + " s is not a time");
    const double seconds = static_cast<double>(length) / rate;
    const double shortBy = 0.5 / rate;  // half a sample: rounding of the length
    // At 500 Hz the allowance is 0.001 s: 4999 samples make 9.998 s and are still refused, 5000
    // pass.
    if (seconds + shortBy < kRecordSeconds)
        return refuse(SignalRefusal::TooShort, std::to_string(length) + " samples at " + number(rate) + " Hz are " + number(seconds, "%.3f") +
                      " s; a record holds 10 s");
    if (start + kRecordSeconds > seconds + shortBy)
        return refuse(SignalRefusal::Window, "a 10 s window from " + number(start) + " s runs past the end of the signal at " +
                      number(seconds, "%.3f") + " s");

    SignalUnits units = input.units;
    if (units == SignalUnits::Detect) {
        if (looksLikeMillivolts(input, column))
            return refuse(SignalRefusal::LooksLikeMillivolts, "the signal looks like millivolts (every lead within " + number(kMillivoltLookingSpan) +
                          " uV peak to peak, in fractional steps); give its units (mV, or uV to take it as it is)");
        units = SignalUnits::Microvolts;
    }
    const double factor = unitFactor(units);
    if (rate != kSampleRate)
        result.warnings.push_back(source + ": warning: resampled from " + number(rate) + " Hz to 500 Hz");
    if (seconds > kRecordSeconds + shortBy)
        result.warnings.push_back(source + ": warning: " + number(seconds, "%.3f") + " s of signal; kept the 10 s from " +
                                  number(start) + " s");

    auto leads = std::make_unique<StoredLeads>();
    std::vector<double> window;
    for (int lead = 0; lead < kStoredLeadCount; ++lead) {
        std::string error;
        if (!windowAt500Hz(input.leads[static_cast<std::size_t>(column[lead])], rate, start, window, error))
            return refuse(SignalRefusal::Resampler, error);
        // Scaling must come before the clip search, whose span is in microvolts.
        for (double& v : window) v *= factor;
        // The window is placed per lead around its own samples, so a large constant offset alone
        // clips nothing.
        const double low = bestWindowLow(window);
        const double high = low + kHeldSpanMicrovolts;
        std::vector<double> times;
        std::vector<double> values;
        for (int n = 0; n < kFullRateSamples; ++n) {
            double v = window[static_cast<std::size_t>(n)];
            if (v < low || v > high) {
                // Times count from the start of the source, not of the window: with a start of 20
                // s, n = 250 is reported as 20.5 s.
                times.push_back(start + n / kSampleRate);
                values.push_back(v);
                v = std::clamp(v, low, high);
            }
            leads->microvolts[lead][n] = v;
        }
        result.clippedSamples[lead] = static_cast<int>(times.size());
        // Of 5000 samples, 500 clipped still pass with a warning and 501 are refused.
        if (static_cast<double>(times.size()) > kLargestClippedShare * kFullRateSamples)
            return refuse(SignalRefusal::MostlyClipped, std::string("lead ") + kStoredLeadNames[lead] + ": " + std::to_string(times.size()) +
                          " of 5000 samples lie beyond the " + number(kHeldSpanMicrovolts / 1000.0) +
                          " mV a record holds; check the units");
        if (!times.empty()) result.warnings.push_back(source + ": warning: " + clipWarning(kStoredLeadNames[lead], times, values));
    }
    leads->derivedGiven = derivedGiven;
    // The derived leads get the same window and factor but are not clipped.
    for (int lead = 0; derivedGiven && lead < kDerivedLeadCount; ++lead) {
        std::string error;
        if (!windowAt500Hz(input.leads[static_cast<std::size_t>(derivedColumn[lead])], rate, start, window, error))
            return refuse(SignalRefusal::Resampler, error);
        for (int n = 0; n < kFullRateSamples; ++n) leads->derivedMicrovolts[lead][n] = window[static_cast<std::size_t>(n)] * factor;
    }
    // Handed over only now, so a caller never sees a partly filled signal.
    result.leads = std::move(leads);
    return result;
}

}  // namespace ecgplug::writer
