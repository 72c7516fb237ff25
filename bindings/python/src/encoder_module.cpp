// ecgplug._encoder: the record writer and waveform encoder (src/writer, linked
// in statically; encoding is not part of the plug-in). It turns eight stored
// leads in microvolts into the bytes of a whole record; reading that record back
// goes through ecgplug._host and the release library like any other record.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "writer/record_writer.h"
#include "writer/wave_encoder.h"

namespace py = pybind11;
namespace writer = ecgplug::writer;

namespace {

using Leads = py::array_t<double, py::array::c_style | py::array::forcecast>;

struct Encoded {
    py::bytes record;
    std::vector<std::int32_t> clippedSamples;  // per stored lead, I, II, V1 to V6
    std::int32_t beatCount = 0;
    std::int32_t dominantBeats = 0;            // beats whose reference beat is re-inserted
};

std::vector<std::uint8_t> writeWholeRecord(const writer::EncodedWaveforms& encoded, ecgplug::RecordLayout layout) {
    auto section = std::make_unique<writer::WaveSection>();
    *section = {};
    writer::useEncodedWaveforms(encoded, *section);
    auto contents = std::make_unique<writer::RecordContents>();
    *contents = {};
    contents->layout = layout;
    contents->section = section.get();
    const writer::WriteResult size = writer::writeRecord(*contents, nullptr, 0);
    if (size.error != writer::WriterError::None && size.error != writer::WriterError::BufferTooSmall)
        throw std::runtime_error(std::string("cannot make the record: ") + writer::describeError(size.error));
    std::vector<std::uint8_t> record(static_cast<std::size_t>(size.length));
    const writer::WriteResult written = writer::writeRecord(*contents, record.data(), size.length);
    if (written.error != writer::WriterError::None)
        throw std::runtime_error(std::string("cannot make the record: ") + writer::describeError(written.error));
    record.resize(static_cast<std::size_t>(written.length));
    return record;
}

// `leads`: 8 x 5000 microvolts, stored lead order (I, II, V1 to V6), finite.
Encoded encode(const Leads& leads, const std::string& layoutName) {
    if (leads.ndim() != 2 || leads.shape(0) != writer::kStoredLeadCount || leads.shape(1) != writer::kFullRateSamples)
        throw py::value_error("the encoder takes 8 x 5000 microvolts");
    ecgplug::RecordLayout layout;
    if (layoutName == "compact") layout = ecgplug::RecordLayout::Compact;
    else if (layoutName == "extended") layout = ecgplug::RecordLayout::Extended;
    else throw py::value_error("layout must be 'compact' or 'extended'");

    auto stored = std::make_unique<writer::StoredLeads>();
    const double* samples = leads.data();
    for (int lead = 0; lead < writer::kStoredLeadCount; ++lead)
        for (int row = 0; row < writer::kFullRateSamples; ++row)
            stored->microvolts[lead][row] = samples[lead * writer::kFullRateSamples + row];

    auto encoded = std::make_unique<writer::EncodedWaveforms>();
    writer::WriterError error;
    std::vector<std::uint8_t> record;
    std::string failure;
    {
        py::gil_scoped_release release;
        error = writer::encodeWaveforms(*stored, writer::EncoderOptions{}, *encoded);
        if (error == writer::WriterError::None) {
            try {
                record = writeWholeRecord(*encoded, layout);
            } catch (const std::exception& problem) {
                failure = problem.what();
            }
        }
    }
    if (error != writer::WriterError::None)
        throw std::runtime_error(std::string("cannot encode the leads: ") + writer::describeError(error));
    if (!failure.empty()) throw std::runtime_error(failure);

    Encoded result;
    result.record = py::bytes(reinterpret_cast<const char*>(record.data()), record.size());
    result.clippedSamples.assign(encoded->clippedSamples, encoded->clippedSamples + writer::kStoredLeadCount);
    result.beatCount = encoded->beatCount;
    result.dominantBeats = encoded->dominantBeats;
    return result;
}

}  // namespace

PYBIND11_MODULE(_encoder, module) {
    module.doc() = "The record writer and waveform encoder: eight stored leads in, a whole record out.";
    module.attr("STORED_LEADS") = writer::kStoredLeadCount;
    module.attr("SAMPLES") = writer::kFullRateSamples;

    py::class_<Encoded>(module, "Encoded", "A record made by the encoder and what the encoder reports.")
        .def_readonly("record", &Encoded::record, "The record's bytes.")
        .def_readonly("clipped_samples", &Encoded::clippedSamples,
                      "Per stored lead (I, II, V1 to V6): input samples beyond what a record holds, clipped.")
        .def_readonly("beat_count", &Encoded::beatCount, "Beats in the beat table.")
        .def_readonly("dominant_beats", &Encoded::dominantBeats, "Beats whose reference beat is re-inserted.");

    module.def("encode", &encode, py::arg("leads"), py::arg("layout"),
               "Encodes 8 x 5000 microvolts (I, II, V1 to V6) into a record of 'compact' or 'extended' layout.");
}
