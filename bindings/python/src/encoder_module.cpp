// ecgplug._encoder: the record writer and waveform encoder (src/writer, linked
// in statically; encoding is not part of the plug-in). Leads as a caller has
// them (named columns, any rate and units) go through the encoder's input
// rules (prepareSignal), as the tool's `encode` does, then into the bytes of a
// whole record; reading that record back goes through ecgplug._host and the
// release library like any other record.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "writer/error_limit.h"
#include "writer/input/signal_input.h"
#include "writer/record_writer.h"
#include "writer/wave_encoder.h"

namespace py = pybind11;
namespace writer = ecgplug::writer;

namespace {

using Leads = py::array_t<double, py::array::c_style | py::array::forcecast>;

// `record` is a Python object, so an Encoded may be made, copied and destroyed only while the GIL
// is held; encode builds it after its GIL-free block.
struct Encoded {
    py::bytes record;
    std::vector<std::string> warnings;         // what the input rules changed, one line each
    std::vector<std::int32_t> clippedSamples;  // per stored lead, I, II, V1 to V6
    std::int32_t beatCount = 0;
    std::int32_t dominantBeats = 0;            // beats whose reference beat is re-inserted
    double worstError = 0.0;                   // with a maximum error: the record's worst, in microvolts
    std::int32_t quality = 0;                  // with a maximum error: the quality it was made at
};

// Calls writeRecord twice, first for the size and then for the bytes. It uses no Python API,
// because encode calls it with the GIL released; failures leave as std::runtime_error.
std::vector<std::uint8_t> writeWholeRecord(const writer::EncodedWaveforms& encoded, ecgplug::RecordLayout layout) {
    auto section = std::make_unique<writer::WaveSection>();
    *section = {};
    writer::useEncodedWaveforms(encoded, *section);
    auto contents = std::make_unique<writer::RecordContents>();
    *contents = {};
    contents->layout = layout;
    // A borrowed pointer: `section` must stay alive until the second writeRecord call has
    // returned.
    contents->section = section.get();
    // With no buffer, BufferTooSmall is the expected answer and `length` carries the room needed;
    // any other error is a real failure.
    const writer::WriteResult size = writer::writeRecord(*contents, nullptr, 0);
    if (size.error != writer::WriterError::None && size.error != writer::WriterError::BufferTooSmall)
        throw std::runtime_error(std::string("cannot make the record: ") + writer::describeError(size.error));
    std::vector<std::uint8_t> record(static_cast<std::size_t>(size.length));
    const writer::WriteResult written = writer::writeRecord(*contents, record.data(), size.length);
    if (written.error != writer::WriterError::None)
        throw std::runtime_error(std::string("cannot make the record: ") + writer::describeError(written.error));
    // Cuts the buffer to the length the second call reports, so no unused tail reaches the caller.
    record.resize(static_cast<std::size_t>(written.length));
    return record;
}

// "auto" skips the parser and leaves Detect in place; for other text signalUnitsFromText fills
// `units`, and its false becomes a ValueError.
writer::SignalUnits unitsFrom(const std::string& text) {
    writer::SignalUnits units = writer::SignalUnits::Detect;
    if (text != "auto" && !writer::signalUnitsFromText(text, units))
        throw py::value_error("units must be 'uV', 'mV', 'V' or 'auto', not '" + text + "'");
    return units;
}

// The argument that mends a refusal, as the tool names its option.
std::string mendingHint(writer::SignalRefusal reason, double samplesPerSecond) {
    // Duration is samples divided by rate, so a wrong rate can make a long enough recording look
    // short: 5000 samples last 10 s at 500 Hz but only 5 s at 1000 Hz.
    if (reason == writer::SignalRefusal::TooShort) {
        char rate[32];
        std::snprintf(rate, sizeof rate, "%g", samplesPerSecond);
        return std::string(" (give fs= if the rate is not ") + rate + " Hz)";
    }
    if (reason == writer::SignalRefusal::LooksLikeMillivolts) return " (units='mV' or units='uV')";
    return {};
}

// `leads`: one row per named lead (any rate, any length, at least 10 s).
Encoded encode(const Leads& leads, const std::vector<std::string>& names, double samplesPerSecond,
               const std::string& unitsText, double startSeconds, const std::string& layoutName,
               const std::string& sourceName, int quality, double maxError) {
    // 0 stands for "not given" and passes; the encoder then uses its default quality.
    if (quality != 0 && (quality < writer::kMinQuality || quality > writer::kMaxQuality))
        throw py::value_error("quality runs from 1 (smallest records) to 100 (closest to the signal), not " +
                              std::to_string(quality));
    // Written as a negated condition so that NaN is refused as well: NaN differs from 0.0, and NaN
    // > 0.0 is false. Negative and infinite values fail here too.
    if (maxError != 0.0 && !(maxError > 0.0 && std::isfinite(maxError)))
        throw py::value_error("max_error is a positive number of microvolts, not " + std::to_string(maxError));
    if (maxError != 0.0 && quality != 0) throw py::value_error("give quality or max_error, not both");
    // The dimension count must be checked before shape(0) and shape(1) are read below.
    if (leads.ndim() != 2) throw py::value_error("the encoder takes one row of samples per lead");
    if (static_cast<std::size_t>(leads.shape(0)) != names.size())
        throw py::value_error("one name is needed for every lead");
    ecgplug::RecordLayout layout;
    // `layout` has no initial value; each branch either sets it or throws, so it is set whenever
    // the code below runs.
    if (layoutName == "compact") layout = ecgplug::RecordLayout::Compact;
    else if (layoutName == "extended") layout = ecgplug::RecordLayout::Extended;
    else throw py::value_error("layout must be 'compact' or 'extended', not '" + layoutName + "'");

    // Everything the encoder needs is copied into this plain C++ structure while the GIL is held,
    // so the work below does not touch the numpy array or other Python objects.
    writer::SignalInput input;
    input.leadNames = names;
    input.samplesPerSecond = samplesPerSecond;
    input.units = unitsFrom(unitsText);
    input.startSeconds = startSeconds;
    input.sourceName = sourceName;
    input.firstRow = 0;  // numpy's row numbers
    const auto length = static_cast<std::size_t>(leads.shape(1));
    // The Leads type forces contiguous row-major doubles, converting the caller's array if needed,
    // so each lead is one run of `length` values. With 5000 samples per lead, lead 2 covers cells
    // 10000 to 14999.
    const double* samples = leads.data();
    input.leads.resize(names.size());
    for (std::size_t lead = 0; lead < names.size(); ++lead)
        input.leads[lead].assign(samples + lead * length, samples + (lead + 1) * length);

    // These results are declared outside the GIL-free block because the checks after it turn them
    // into Python exceptions or the returned object.
    writer::PreparedSignal prepared;
    auto encoded = std::make_unique<writer::EncodedWaveforms>();
    writer::WriterError error = writer::WriterError::None;
    writer::ErrorLimitResult limited{};
    std::vector<std::uint8_t> record;
    std::string failure;
    {
        // Until the end of this block no Python object may be created, read or destroyed, and no
        // py:: exception raised; outcomes are stored in the variables above.
        py::gil_scoped_release release;
        prepared = writer::prepareSignal(input);
        if (prepared.leads) {
            writer::EncoderOptions options{};
            options.quality = quality;
            // With a maximum error, encodeWithinError is given the limit and reports in `limited`
            // whether it was met, at which quality and with what worst error. Otherwise a single
            // encode runs at the given quality.
            if (maxError != 0.0) {
                limited = writer::encodeWithinError(*prepared.leads, options, maxError, *encoded);
                error = limited.error;
            } else {
                error = writer::encodeWaveforms(*prepared.leads, options, *encoded);
            }
            // A limit that was not met is not a WriterError, so it is tested separately; no record
            // is written in that case.
            if (error == writer::WriterError::None && (maxError == 0.0 || limited.met)) {
                // The message is kept as text and raised once the GIL is back. Every
                // std::exception from the writer, a failed allocation included, therefore reaches
                // Python as a RuntimeError.
                try {
                    record = writeWholeRecord(*encoded, layout);
                } catch (const std::exception& problem) {
                    failure = problem.what();
                }
            }
        }
    }
    // The refusal must be tested first: after one, `error` is still None and `limited` still zero,
    // so the later checks would report the wrong reason or none. Refused input gives ValueError, a
    // failed encode RuntimeError.
    if (!prepared.leads) throw py::value_error(prepared.refusal + mendingHint(prepared.reason, samplesPerSecond));
    if (error != writer::WriterError::None)
        throw std::runtime_error(std::string("cannot encode the leads: ") + writer::describeError(error));
    // `met` is also false when no limit was asked for, hence the test of maxError beside it.
    if (maxError != 0.0 && !limited.met) {
        char text[160];
        std::snprintf(text, sizeof text, "no record keeps within %g uV: at quality 100 a sample is %.1f uV off",
                      maxError, limited.worstMicrovolts);
        throw std::runtime_error(text);
    }
    if (!failure.empty()) throw std::runtime_error(failure);

    Encoded result;
    // py::bytes copies the buffer, so `record` may go when the function returns.
    result.record = py::bytes(reinterpret_cast<const char*>(record.data()), record.size());
    result.warnings = prepared.warnings;
    result.clippedSamples.assign(prepared.clippedSamples, prepared.clippedSamples + writer::kStoredLeadCount);
    result.beatCount = encoded->beatCount;
    result.dominantBeats = encoded->dominantBeats;
    // Without a maximum error `limited` was never assigned and is still zero-initialised, which
    // gives the 0 that the properties below promise for that case.
    result.worstError = limited.worstMicrovolts;
    result.quality = limited.quality;
    return result;
}

}  // namespace

// The name given here must match the file name of the built extension, since Python looks up the
// init function by it.
PYBIND11_MODULE(_encoder, module) {
    module.doc() = "The record writer and waveform encoder: eight stored leads in, a whole record out.";
    module.attr("STORED_LEADS") = writer::kStoredLeadCount;
    module.attr("SAMPLES") = writer::kFullRateSamples;

    // The fields are read-only from Python. The vectors are converted to new lists on each access,
    // so changing such a list leaves the Encoded as it was.
    py::class_<Encoded>(module, "Encoded", "A record made by the encoder and what the encoder reports.")
        .def_readonly("record", &Encoded::record, "The record's bytes.")
        .def_readonly("warnings", &Encoded::warnings,
                      "What the input rules changed (resampling, the window kept, clipped samples), one line each.")
        .def_readonly("clipped_samples", &Encoded::clippedSamples,
                      "Per stored lead (I, II, V1 to V6): input samples beyond what a record holds, clipped.")
        .def_readonly("beat_count", &Encoded::beatCount, "Beats in the beat table.")
        .def_readonly("dominant_beats", &Encoded::dominantBeats, "Beats whose reference beat is re-inserted.")
        .def_readonly("worst_error", &Encoded::worstError,
                      "With max_error: the record's worst decoded error in microvolts (0 otherwise).")
        .def_readonly("quality", &Encoded::quality, "With max_error: the quality the record was made at (0 otherwise).");

    // The py::arg names follow the order of encode's parameters and must be kept in step with it.
    // Only `quality` and `max_error` have defaults, and both use 0 for "not given", the value
    // encode tests for.
    module.def("encode", &encode, py::arg("leads"), py::arg("names"), py::arg("fs"), py::arg("units"),
               py::arg("start"), py::arg("layout"), py::arg("source"), py::arg("quality") = 0,
               py::arg("max_error") = 0.0,
               "Encodes named leads (one row each) through the encoder's input rules into a record of "
               "'compact' or 'extended' layout at `quality` (1 to 100; 0: the encoder's default), or, with "
               "`max_error` (microvolts, 0: none), at the lowest quality whose worst decoded error is within "
               "it; ValueError with the reason when the input is refused.");
}
