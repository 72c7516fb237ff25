/*
 * Collects from a decoded record what its printed page shows besides the curves: a header line, a
 * footer, a damage notice and the times of the beats. recordPage fills a PlotPage with leads and
 * texts, while recordBeatSeconds stands apart and its result is not put into the page here.
 */
#include "record_page.h"

#include <cstdint>
#include <cstring>

#include <nlohmann/json.hpp>

#include "host/field_items.h"
#include "host/item_values.h"
#include "host/leads.h"
#include "host/microvolt_scale.h"

namespace ecgcli {

namespace {

// The texts appear in the header in this order; a code the layout does not have is skipped.
constexpr std::uint16_t kHeaderTexts[] = {3001, 3470, 3002, 3382, 3012, 3016, 3017, 3602};

}  // namespace

std::string recordHeaderLine(HostRecord& record, Layout layout) {
    std::string line;
    const auto append = [&line](std::string part) {
        // Fixed-width fields come padded with spaces.
        part.erase(0, part.find_first_not_of(' '));
        // For a field of spaces alone the first erase already empties the string; npos + 1 is then
        // 0, so this one is harmless.
        part.erase(part.find_last_not_of(' ') + 1);
        if (part.empty()) return;
        // The separator is added only between two parts, so skipped fields leave no stray dots.
        if (!line.empty()) line += "   \u00b7   ";
        line += part;
    };
    if (const ItemDescription* date = findReadItem(kDateItem, layout)) {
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

std::vector<double> recordBeatSeconds(HostRecord& record) {
    std::vector<double> seconds;
    const auto bytes = readItem(record, kBeatTimesItem);
    if (!bytes) return seconds;
    double milliseconds = 0.0;
    // Steps are two bytes each, and an odd byte at the end is ignored. Each step adds to the
    // running sum: 400, 800, 810 give 0.4, 1.2 and 2.01 seconds.
    for (std::size_t i = 0; i + 1 < bytes->size(); i += 2) {
        std::uint16_t step = 0;
        std::memcpy(&step, bytes->data() + i, sizeof step);
        milliseconds += step;
        seconds.push_back(milliseconds / 1000.0);
    }
    return seconds;
}

bool recordPage(HostRecord& record, const RecordProbe& probe, const std::string& fileName, PlotPage& page) {
    // On failure the scale, header, footer and damage notice stay as the caller had them.
    if (!readLeads(record, false, page.leads)) return false;
    page.microvoltsPerUnit = kRhythmMicrovoltsPerUnit;
    page.header = recordHeaderLine(record, probe.layout);
    page.footer = fileName + "   " + layoutName(probe.layout) + " record";
    // A damaged record's page must not pass for a good one's.
    if (checksumDiffers(probe)) page.damage = checksumProblem(probe);
    return true;
}

}  // namespace ecgcli
