// ecgplug._encoder: records made from signals through the host layer's
// encoding part (the record writer and waveform encoder, linked in statically;
// encoding is not part of the plug-in). Leads as a caller has them (named
// columns, any rate and units) go through the encoder's input rules, as the
// tool's `encode` does, then into the bytes of a whole record; reading that
// record back goes through ecgplug._host and the release library like any
// other record.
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

#include "ecgplug.h"
#include "host/record_encoding.h"

namespace py = pybind11;
namespace host = ecgplug::host;

namespace {

std::string lowerCase(std::string text) {
    for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return text;
}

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

host::SignalUnits unitsFrom(const std::string& text) {
    host::SignalUnits units = host::SignalUnits::Detect;
    if (text != "auto" && !host::unitsFromText(text, units))
        throw py::value_error("units must be 'uV', 'mV', 'V' or 'auto', not '" + text + "'");
    return units;
}

// The argument that mends a refusal, as the tool names its option.
std::string mendingHint(host::SignalRefusal reason, double samplesPerSecond) {
    if (reason == host::SignalRefusal::TooShort) {
        char rate[32];
        std::snprintf(rate, sizeof rate, "%g", samplesPerSecond);
        return std::string(" (give fs= if the rate is not ") + rate + " Hz)";
    }
    if (reason == host::SignalRefusal::LooksLikeMillivolts) return " (units='mV' or units='uV')";
    return {};
}

// `leads`: one row per named lead (any rate, any length, at least 10 s).
Encoded encode(const Leads& leads, const std::vector<std::string>& names, double samplesPerSecond,
               const std::string& unitsText, double startSeconds, const std::string& layoutName,
               const std::string& sourceName, int quality, double maxError, int effort) {
    if (quality != 0 && (quality < host::kLowestQuality || quality > host::kHighestQuality))
        throw py::value_error("quality runs from 1 (smallest records) to 100 (closest to the signal), not " +
                              std::to_string(quality));
    if (effort != -1 && (effort < host::kLeastEffort || effort > host::kMostEffort))
        throw py::value_error("effort runs from 0 (fastest) to 8 (smallest records), not " + std::to_string(effort));
    if (maxError != 0.0 && !(maxError > 0.0 && std::isfinite(maxError)))
        throw py::value_error("max_error is a positive number of microvolts, not " + std::to_string(maxError));
    if (maxError != 0.0 && quality != 0) throw py::value_error("give quality or max_error, not both");
    if (leads.ndim() != 2) throw py::value_error("the encoder takes one row of samples per lead");
    if (static_cast<std::size_t>(leads.shape(0)) != names.size())
        throw py::value_error("one name is needed for every lead");
    host::EncodeSettings settings;
    settings.quality = quality;
    if (effort != -1) settings.effort = effort;
    if (maxError != 0.0) settings.maxError = maxError;
    const std::string layout = lowerCase(layoutName);
    if (layout == "extended") settings.extendedLayout = true;
    else if (layout != "compact")
        throw py::value_error("layout must be 'Compact' or 'Extended', not '" + layoutName + "'");

    host::SignalInput input;
    input.leadNames = names;
    input.samplesPerSecond = samplesPerSecond;
    input.units = unitsFrom(unitsText);
    input.startSeconds = startSeconds;
    input.sourceName = sourceName;
    input.firstRow = 0;  // numpy's row numbers
    const auto length = static_cast<std::size_t>(leads.shape(1));
    const double* samples = leads.data();
    input.leads.resize(names.size());
    for (std::size_t lead = 0; lead < names.size(); ++lead)
        input.leads[lead].assign(samples + lead * length, samples + (lead + 1) * length);

    host::EncodedRecord made;
    {
        py::gil_scoped_release release;
        made = host::encodeSignal(input, settings);
    }
    if (made.refusal != host::SignalRefusal::None)
        throw py::value_error(made.problem + mendingHint(made.refusal, samplesPerSecond));
    if (made.fault != host::Fault::none) throw std::runtime_error(made.problem);

    Encoded result;
    result.record = py::bytes(reinterpret_cast<const char*>(made.bytes.data()), made.bytes.size());
    result.warnings = made.warnings;
    result.clippedSamples.assign(made.inputClipped.begin(), made.inputClipped.end());
    result.beatCount = made.beatCount;
    result.dominantBeats = made.dominantBeats;
    result.worstError = made.worstMicrovolts;
    result.quality = made.quality;
    return result;
}

}  // namespace

PYBIND11_MODULE(_encoder, module) {
    module.doc() = "The record writer and waveform encoder: eight stored leads in, a whole record out.";
    module.attr("STORED_LEADS") = host::kStoredLeadCount;
    module.attr("SAMPLES") = ECGPLUG_WAVE_RHYTHM_SAMPLES;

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

    module.def("encode", &encode, py::arg("leads"), py::arg("names"), py::arg("fs"), py::arg("units"),
               py::arg("start"), py::arg("layout"), py::arg("source"), py::arg("quality") = 0,
               py::arg("max_error") = 0.0, py::arg("effort") = -1,
               "Encodes named leads (one row each) through the encoder's input rules into a record of "
               "'compact' or 'extended' layout at `quality` (1 to 100; 0: the encoder's default), or, with "
               "`max_error` (microvolts, 0: none), at the lowest quality whose worst decoded error is within "
               "it, searching with `effort` (0 fastest to 8; -1: the encoder's default); ValueError with the "
               "reason when the input is refused.");
}
