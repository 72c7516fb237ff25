// ecgplug plot FILE -o OUT.png|.svg|.pdf: the 12-lead printout of a record.
#include <filesystem>
#include <memory>
#include <string>

#include <CLI/CLI.hpp>

#include "commands.h"
#include "console.h"
#include "exit_codes.h"
#include "item_values.h"
#include "microvolt_scale.h"
#include "leads.h"
#include "plot_output.h"
#include "record_date.h"
#include "record_open.h"

namespace ecgcli {

namespace {

struct PlotOptions {
    std::string file;
    std::string output;
    double dpi = 200;
};

// The first date, then every text field that holds something, in table order.
constexpr std::uint16_t kHeaderDate = 3009;
constexpr std::uint16_t kHeaderTexts[] = {3001, 3470, 3002, 3382, 3012, 3016, 3017, 3602};

std::string headerLine(HostRecord& record, Layout layout) {
    std::string line;
    const auto append = [&line](std::string part) {
        // Fixed-width fields come padded with spaces.
        part.erase(0, part.find_first_not_of(' '));
        part.erase(part.find_last_not_of(' ') + 1);
        if (part.empty()) return;
        if (!line.empty()) line += "   \u00b7   ";
        line += part;
    };
    if (const ItemDescription* date = findReadItem(kHeaderDate, layout)) {
        const auto value = readItemJson(record, *date);
        if (!value.is_null() && value["value"].is_string()) {
            std::string iso = value["value"].get<std::string>();
            iso[10] = ' ';
            append(iso);
        }
    }
    for (const std::uint16_t code : kHeaderTexts) {
        const ItemDescription* item = findReadItem(code, layout);
        if (item == nullptr) continue;
        const auto value = readItemJson(record, *item);
        if (!value.is_null()) append(value["value"].get<std::string>());
    }
    return line;
}

int runPlot(const PlotOptions& options) {
    const auto format = plotFormatOf(options.output);
    if (!format) {
        reportFileError(options.output, "unknown plot format: name the file .png, .svg or .pdf");
        return kExitUsage;
    }
    HostRecord record;
    int exitCode = kExitOk;
    const auto opened = openRecord(options.file, record, exitCode);
    if (!opened || !decodeOrReport(options.file, record, exitCode)) return exitCode;

    PlotPage page;
    if (!readLeads(record, false, page.leads)) {
        reportFileError(options.file, "the decoded leads cannot be read");
        return kExitBadRecord;
    }
    page.microvoltsPerUnit = kRhythmMicrovoltsPerUnit;
    page.header = headerLine(record, opened->probe.layout);
    page.footer = std::filesystem::path(options.file).filename().string() + "   " +
                  layoutName(opened->probe.layout) + " record";

    std::string error;
    const bool written = writePlot(page, options.output, *format, options.dpi, error);
    releaseDrawingCaches();
    if (!written) {
        reportFileError(options.output, error);
        return kExitFileError;
    }
    return kExitOk;
}

}  // namespace

void addPlotCommand(CLI::App& app, int& exitCode) {
    auto options = std::make_shared<PlotOptions>();
    CLI::App* command = app.add_subcommand("plot", "Draw the 12-lead printout to PNG, SVG or PDF");
    command->add_option("FILE", options->file, "Record file")->required();
    command->add_option("-o,--output", options->output, "Picture to write: its extension picks PNG, SVG or PDF")
        ->required();
    command->add_option("--dpi", options->dpi, "Resolution of a PNG, dots per inch")
        ->capture_default_str()
        ->check(CLI::Range(50.0, 600.0));
    command->footer(std::string("An A4 landscape page of ECG paper (1 mm and 5 mm grid) at 25 mm/s and\n"
                                "10 mm/mV: leads I, II, III, aVR, aVL, aVF, V1 to V6 in three rows of four\n"
                                "2.5 s columns, a 10 s lead II rhythm strip, a 1 mV calibration pulse per\n"
                                "row and a header with the record's date and texts.\n\n"
                                "Examples:\n"
                                "  ecgplug plot examples/sample.rec -o sample.png\n"
                                "  ecgplug plot examples/sample.rec -o sample.pdf\n"
                                "  ecgplug plot examples/sample.rec -o sample.png --dpi 300\n\n") +
                    exitCodeHelp());
    command->callback([options, &exitCode] { exitCode = runPlot(*options); });
}

}  // namespace ecgcli
