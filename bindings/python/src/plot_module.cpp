// ecgplug._plot: the tool's 12-lead printout for Python - the same page drawn
// by the same code as `ecgplug plot`, into PNG, SVG or PDF bytes (a PDF may
// hold many records, a page each). Drawing runs with the GIL released.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "ecg_plot.h"
#include "host/host_record.h"
#include "host/record_probe.h"
#include "plot_output.h"
#include "record_page.h"

namespace py = pybind11;
namespace host = ecgplug::host;

namespace {

// Drawing options shared by both entry points. settingsFrom overwrites gain, speed and beats on
// success, so these initial values never reach a page.
struct PageSettings {
    ecgcli::PlotLayout layout;
    double gain = ecgcli::paper::kMillimetresPerMillivolt;
    double speed = ecgcli::paper::kMillimetresPerSecond;
    bool beats = false;
};

// Checks the options before any record is read, so a bad one raises ValueError without decoding or
// drawing. The limits are inclusive: a gain of 40 passes, 40.5 does not.
PageSettings settingsFrom(const std::string& layout, double gain, double speed, bool beats) {
    PageSettings settings;
    // '3x4' assigns nothing and keeps the layout that PlotLayout starts with; a change to that
    // default would change what '3x4' draws.
    if (layout == "6x2") settings.layout = {6, 2};
    else if (layout == "12x1") settings.layout = {12, 1};
    else if (layout != "3x4") throw py::value_error("layout is '3x4', '6x2' or '12x1', not '" + layout + "'");
    // Written as a negated range so that NaN, for which every comparison is false, is refused too.
    if (!(gain >= 1.0 && gain <= 40.0)) throw py::value_error("gain runs from 1 to 40 mm/mV");
    if (!(speed >= 5.0 && speed <= 100.0)) throw py::value_error("speed runs from 5 to 100 mm/s");
    settings.gain = gain;
    settings.speed = speed;
    settings.beats = beats;
    return settings;
}

// A record's page as `ecgplug plot` draws it; empty `problem` when it drew.
ecgcli::PlotPage pageOf(std::span<const std::uint8_t> bytes, const std::string& name, const PageSettings& settings,
                        std::string& problem) {
    host::HostRecord record;
    // The order matters: the probe and the decode both work on the record placed here.
    host::placeRecord(record, bytes);
    const host::RecordProbe probe = host::probeRecord(record, static_cast<std::int64_t>(bytes.size()));
    ecgcli::PlotPage page;
    // The first step to fail sets the problem and the later ones are skipped. Nothing here clears
    // `problem`, so callers must pass it in empty.
    if (const auto found = host::recordProblem(probe)) {
        problem = *found;
    } else if (!host::decodeWaveforms(record)) {
        problem = "the waveforms do not decode";
    } else if (!ecgcli::recordPage(record, probe, name, page)) {
        problem = "the decoded leads cannot be read";
    }
    page.layout = settings.layout;
    page.millimetresPerMillivolt = settings.gain;
    page.millimetresPerSecond = settings.speed;
    // The beat times are read from the decoded record, hence only when every step above succeeded.
    if (settings.beats && problem.empty()) page.beatSeconds = ecgcli::recordBeatSeconds(record);
    return page;
}

// Borrows the Python object's storage without a copy; the object must outlive the span.
std::span<const std::uint8_t> bytesOf(const py::bytes& data) {
    const std::string_view view = data;
    return {reinterpret_cast<const std::uint8_t*>(view.data()), view.size()};
}

py::bytes render(const py::bytes& data, const std::string& name, const std::string& format, const std::string& layout,
                 double gain, double speed, bool beats, double dpi) {
    const PageSettings settings = settingsFrom(layout, gain, speed, beats);
    // The format gets a leading dot, so 'png' is looked up as '.png'.
    const auto wanted = ecgcli::plotFormatOf("." + format);
    if (!wanted) throw py::value_error("format is 'png', 'svg' or 'pdf', not '" + format + "'");
    // Checked for every format, so an SVG request with a dpi of 20 is refused as well.
    if (!(dpi >= 50.0 && dpi <= 600.0)) throw py::value_error("dpi runs from 50 to 600");
    std::vector<unsigned char> drawn;
    std::string problem;
    {
        // The block ends before the result is built: raising the error and creating the bytes
        // object need the GIL again.
        py::gil_scoped_release released;
        const ecgcli::PlotPage page = pageOf(bytesOf(data), name, settings, problem);
        if (problem.empty()) ecgcli::plotBytes(page, *wanted, dpi, drawn, problem);
    }
    if (!problem.empty()) throw py::value_error(name.empty() ? problem : name + ": " + problem);
    return py::bytes(reinterpret_cast<const char*>(drawn.data()), drawn.size());
}

// All or nothing: one record that fails raises ValueError for the whole document, and no partial
// PDF is returned.
py::bytes pdf(const std::vector<std::tuple<py::bytes, std::string>>& records, const std::string& layout, double gain,
              double speed, bool beats) {
    const PageSettings settings = settingsFrom(layout, gain, speed, beats);
    std::vector<std::pair<std::string, std::string>> inputs;  // bytes, name: copied while the GIL is held
    for (const auto& [data, name] : records) inputs.emplace_back(std::string(data), name);
    std::vector<unsigned char> drawn;
    std::string problem;
    {
        py::gil_scoped_release released;
        std::vector<ecgcli::PlotPage> pages;
        for (const auto& [data, name] : inputs) {
            const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
            pages.push_back(pageOf(bytes, name, settings, problem));
            if (!problem.empty()) {
                // The name is added here because the error is raised after the loop, where the
                // failing record is no longer known.
                problem = (name.empty() ? std::string("a record") : name) + ": " + problem;
                break;
            }
        }
        // An empty list skips the loop and arrives here with no pages, leaving the outcome to
        // pdfBytes.
        if (problem.empty()) ecgcli::pdfBytes(pages, drawn, problem);
    }
    if (!problem.empty()) throw py::value_error(problem);
    return py::bytes(reinterpret_cast<const char*>(drawn.data()), drawn.size());
}

}  // namespace

// The module name must match the extension's file name, or Python's import does not find its init
// function.
PYBIND11_MODULE(_plot, module) {
    module.doc() = "The ecgplug tool's 12-lead printout, drawn by the same code.";
    module.def("render", &render, py::arg("data"), py::arg("name"), py::arg("format"), py::arg("layout") = "3x4",
               py::arg("gain") = 10.0, py::arg("speed") = 25.0, py::arg("beats") = false, py::arg("dpi") = 150.0,
               "The page of one record's bytes as PNG (at dpi), SVG or PDF bytes; ValueError when it does not "
               "draw.");
    module.def("pdf", &pdf, py::arg("records"), py::arg("layout") = "3x4", py::arg("gain") = 10.0,
               py::arg("speed") = 25.0, py::arg("beats") = false,
               "One PDF document with a page per (bytes, name) record.");
}
