// ecgplug plot FILE -o OUT.png|.svg|.pdf: the 12-lead printout of a record.
#include <cstring>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "command_plot.h"
#include "console.h"
#include "exit_codes.h"
#include "host/item_values.h"
#include "host/microvolt_scale.h"
#include "host/lead_selection.h"
#include "host/leads.h"
#include "host/pending_file.h"
#include "plot_output.h"
#include "record_page.h"
#include "host/record_date.h"
#include "record_report.h"
#include "host_names.h"

namespace ecgcli {

namespace {

// Layout, gain, speed, leads and span from the options; false with `error`.
bool choosePage(const PlotOptions& options, PlotPage& page, std::string& error) {
    // Any value other than 6x2 or 12x1 falls through to the default PlotLayout without an error.
    page.layout = options.layout == "6x2" ? PlotLayout{6, 2} : options.layout == "12x1" ? PlotLayout{12, 1} : PlotLayout{};
    page.millimetresPerMillivolt = options.gain;
    page.millimetresPerSecond = options.speed;
    if (!options.leads.empty()) {
        const auto leads = selectLeads(options.leads, error);
        if (!leads) {
            error = "--leads: " + error;
            return false;
        }
        // Chosen leads: one full-width strip each, stacked in the order given.
        page.cellLeads = *leads;
        // This replaces the layout set above, so --layout has no effect once leads are named:
        // three leads give 3 rows by 1 column.
        page.layout = PlotLayout{static_cast<int>(leads->size()), 1};
    }
    // The row count comes from the first lead, so recordPage must have filled the page before this
    // runs.
    const auto span = selectRows(options.from, options.to, page.leads[0].size(), error);
    if (!span) return false;
    // The cast keeps the division in floating point: at 500 samples per second, row 1250 would
    // become 2.5 s, not 2.
    page.fromSeconds = static_cast<double>(span->first) / ECGPLUG_WAVE_SAMPLE_RATE;
    page.toSeconds = static_cast<double>(span->last) / ECGPLUG_WAVE_SAMPLE_RATE;
    return true;
}

}  // namespace

int runPlot(const PlotOptions& options) {
    // An explicit --format wins over the file name; the added dot lets "svg" be looked up as
    // ".svg". Standard output has no extension to go by, so "-" means PNG.
    const auto format = !options.format.empty()  ? plotFormatOf("." + options.format)
                        : options.output == "-"     ? std::optional<PlotFormat>(PlotFormat::Png)
                                                    : plotFormatOf(options.output);
    if (!format) {
        reportFileError(options.output, "unknown plot format: name the file .png, .svg or .pdf (or give --format)");
        return kExitUsage;
    }
    // Checked before the record is opened, and regardless of options.force, which reaches only
    // writePlot.
    if (sameFile(options.output, options.file)) {
        reportFileError(options.output, "is the input of this command; not written");
        return kExitUsage;
    }
    HostRecord record;
    int exitCode = kExitOk;
    const auto opened = openRecord(options.file, record, exitCode);
    if (!opened) return exitCode;
    // A checksum problem does not stop the plot; decoding goes ahead.
    warnOnChecksum(options.file, opened->probe);
    if (!decodeOrReport(options.file, record, exitCode)) return exitCode;

    PlotPage page;
    const std::string fileName = std::filesystem::path(options.file).filename().string();
    if (!recordPage(record, opened->probe, fileName, page)) {
        reportFileError(options.file, "the decoded leads cannot be read");
        return kExitBadRecord;
    }
    std::string problem;
    if (!choosePage(options, page, problem)) {
        reportError(problem);
        return kExitUsage;
    }
    if (options.beats) page.beatSeconds = recordBeatSeconds(record);

    std::string error;
    // The result is kept rather than tested at once, so that the drawing caches are released on
    // failure as well as on success.
    const bool written = writePlot(page, options.output, *format, options.dpi, error, options.force);
    releaseDrawingCaches();
    if (!written) {
        reportOutputError(options.output, error);
        return kExitFileError;
    }
    return kExitOk;
}

}  // namespace ecgcli
