/*
 * Turns the text and numbers of the selection options into lead positions and a half-open range of
 * sample rows. Both selectors work alone and share no state: each returns a complete selection, or
 * nothing with a message fit to show the user. Order matters in the lead list, which keeps the
 * user's sequence for the columns built from it.
 */
#include "host/lead_selection.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "host/lead_names.h"

namespace ecgplug::host {

namespace {

bool sameLeadName(const std::string& given, std::string_view name) {
    if (given.size() != name.size()) return false;
    // toupper is undefined for negative values, so each char passes through unsigned char first.
    for (std::size_t i = 0; i < name.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(given[i])) != std::toupper(static_cast<unsigned char>(name[i])))
            return false;
    return true;
}

std::string seconds(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

}  // namespace

std::optional<std::vector<int>> selectLeads(const std::string& list, std::string& error) {
    if (list.empty()) return std::vector<int>(kReadingOrder.begin(), kReadingOrder.end());
    std::vector<int> chosen;
    std::stringstream words(list);
    // Words are compared as they stand, so a blank after a comma belongs to the name: "I, II" is
    // refused for ' II'.
    for (std::string word; std::getline(words, word, ',');) {
        int found = -1;
        for (int lead = 0; lead < kLeads; ++lead)
            if (sameLeadName(word, kWaveBlockLeadNames[static_cast<std::size_t>(lead)])) found = lead;
        if (found < 0) {
            error = "'" + word + "' is not a lead (I, II, III, aVR, aVL, aVF, V1 to V6)";
            return std::nullopt;
        }
        for (int lead : chosen)
            if (lead == found) {
                error = word + " is named twice";
                return std::nullopt;
            }
        chosen.push_back(found);
    }
    if (chosen.empty()) {
        error = "no lead named";
        return std::nullopt;
    }
    return chosen;
}

std::optional<RowSpan> selectRows(std::optional<double> from, std::optional<double> to, std::size_t rows,
                                  std::string& error) {
    const double length = static_cast<double>(rows) / ECGPLUG_WAVE_SAMPLE_RATE;
    const double start = from.value_or(0.0);
    const double end = to.value_or(length);
    // NaN and infinity must be stopped here, before the casts to size_t below, which are undefined
    // for them. With no rows, start and end are both 0 and the span is refused too.
    if (!std::isfinite(start) || !std::isfinite(end) || start < 0.0 || end > length || start >= end) {
        error = "--from/--to: " + seconds(start) + " s to " + seconds(end) + " s is not a span within 0 to " +
                seconds(length) + " s";
        return std::nullopt;
    }
    RowSpan span;
    // Rounding up at both ends keeps a sample exactly at the start and leaves out one exactly at
    // the end. At 500 Hz, 0.001 s to 0.003 s gives 0.5 and 1.5, so rows [1, 2). The 1e-9 absorbs
    // floating-point error that would push a whole product up to the next row.
    span.first = static_cast<std::size_t>(std::ceil(start * ECGPLUG_WAVE_SAMPLE_RATE - 1e-9));
    span.last = std::min(rows, static_cast<std::size_t>(std::ceil(end * ECGPLUG_WAVE_SAMPLE_RATE - 1e-9)));
    // A valid span can still fall between samples: 0.0005 s to 0.0015 s gives 0.25 and 0.75, both
    // rounded up to 1.
    if (span.first >= span.last) {
        error = "--from/--to: no sample lies between " + seconds(start) + " s and " + seconds(end) + " s";
        return std::nullopt;
    }
    return span;
}

}  // namespace ecgplug::host
