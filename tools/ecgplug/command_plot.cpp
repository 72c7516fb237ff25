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
#include "host/record_date.h"
#include "record_report.h"
#include "host_names.h"

namespace ecgcli {

namespace {

// The first date, then every text field that holds something, in table order.
constexpr std::uint16_t kHeaderDate = 3009;
constexpr std::uint16_t kBeatTimesItem = 3719;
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

// Layout, gain, speed, leads and span from the options; false with `error`.
bool choosePage(const PlotOptions& options, PlotPage& page, std::string& error) {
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
        page.layout = PlotLayout{static_cast<int>(leads->size()), 1};
    }
    const auto span = selectRows(options.from, options.to, page.leads[0].size(), error);
    if (!span) return false;
    page.fromSeconds = static_cast<double>(span->first) / ECGPLUG_WAVE_SAMPLE_RATE;
    page.toSeconds = static_cast<double>(span->last) / ECGPLUG_WAVE_SAMPLE_RATE;
    return true;
}

// Item 3719 gives the first beat's time and the distances after it, in ms.
std::vector<double> beatSeconds(HostRecord& record) {
    std::vector<double> seconds;
    const auto bytes = readItem(record, kBeatTimesItem);
    if (!bytes) return seconds;
    double milliseconds = 0.0;
    for (std::size_t i = 0; i + 1 < bytes->size(); i += 2) {
        std::uint16_t step = 0;
        std::memcpy(&step, bytes->data() + i, sizeof step);
        milliseconds += step;
        seconds.push_back(milliseconds / 1000.0);
    }
    return seconds;
}

}  // namespace

int runPlot(const PlotOptions& options) {
    const auto format = !options.format.empty()  ? plotFormatOf("." + options.format)
                        : options.output == "-"     ? std::optional<PlotFormat>(PlotFormat::Png)
                                                    : plotFormatOf(options.output);
    if (!format) {
        reportFileError(options.output, "unknown plot format: name the file .png, .svg or .pdf (or give --format)");
        return kExitUsage;
    }
    if (sameFile(options.output, options.file)) {
        reportFileError(options.output, "is the input of this command; not written");
        return kExitUsage;
    }
    HostRecord record;
    int exitCode = kExitOk;
    const auto opened = openRecord(options.file, record, exitCode);
    if (!opened) return exitCode;
    warnOnChecksum(options.file, opened->probe);
    if (!decodeOrReport(options.file, record, exitCode)) return exitCode;

    PlotPage page;
    if (!readLeads(record, false, page.leads)) {
        reportFileError(options.file, "the decoded leads cannot be read");
        return kExitBadRecord;
    }
    std::string problem;
    if (!choosePage(options, page, problem)) {
        reportError(problem);
        return kExitUsage;
    }
    if (options.beats) page.beatSeconds = beatSeconds(record);
    page.microvoltsPerUnit = kRhythmMicrovoltsPerUnit;
    page.header = headerLine(record, opened->probe.layout);
    page.footer = std::filesystem::path(options.file).filename().string() + "   " +
                  layoutName(opened->probe.layout) + " record";
    if (checksumDiffers(opened->probe)) page.damage = checksumProblem(opened->probe);

    std::string error;
    const bool written = writePlot(page, options.output, *format, options.dpi, error, options.force);
    releaseDrawingCaches();
    if (!written) {
        reportOutputError(options.output, error);
        return kExitFileError;
    }
    return kExitOk;
}

}  // namespace ecgcli
