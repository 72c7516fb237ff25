/*
 * Turns CSV text into named lead columns and, where a time column allows it, a sampling rate.
 * libcsv calls onCell and onRowEnd until a Table holds the rows as strings; readSignalCsv then
 * interprets that table, the header first, an optional units row next and the samples last. The
 * columns picked from the header steer everything after, so leadColumns, input.leadNames and
 * input.leads share one index. The first problem ends the read with an error, and input may be
 * partly filled by then.
 */
#include "csv_signal.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <csv.h>

namespace ecgplug::writer {

namespace {

constexpr int kMaxColumns = 64;

// State passed through libcsv's void pointer: row gathers the cells of the line being read and
// moves into rows when that line ends.
struct Table {
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::size_t cellBytes = 0;
};

void onCell(void* cell, std::size_t size, void* data) {
    auto* table = static_cast<Table*>(data);
    // The length comes from size, not from a terminator, and the null test keeps a string from
    // being built on a null pointer.
    table->row.emplace_back(cell == nullptr ? "" : static_cast<const char*>(cell), size);
}

void onRowEnd(int, void* data) {
    auto* table = static_cast<Table*>(data);
    table->rows.push_back(std::move(table->row));
    // A moved-from vector has unspecified contents, so it is emptied before the next row's cells
    // arrive.
    table->row.clear();
}

std::string lower(std::string text) {
    // tolower is undefined for negative values, which bytes above 127 are where char is signed;
    // hence the cast.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string trimmed(const std::string& text) {
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && std::isspace(static_cast<unsigned char>(text[first]))) ++first;
    while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1]))) --last;
    // For text of nothing but white space first has reached last, and the result is empty.
    return text.substr(first, last - first);
}

bool isLeadName(const std::string& name) {
    static const char* const kNames[] = {"i", "ii", "iii", "avr", "avl", "avf", "v1", "v2", "v3", "v4", "v5", "v6"};
    // The whole name must match, so a column called "V7" or "lead I" is no lead here.
    const std::string key = lower(name);
    for (const char* known : kNames)
        if (key == known) return true;
    return false;
}

// "I (uV)" as the name "I" and the unit "uV"; a name without one as it is.
std::pair<std::string, std::string> nameAndUnit(const std::string& text) {
    const auto open = text.rfind('(');
    if (text.empty() || text.back() != ')' || open == std::string::npos) return {text, {}};
    // For "I (uV)", 6 characters with the bracket at index 2, the name is the first 2 trimmed to
    // "I" and the unit the 6 - 2 - 2 = 2 characters from index 3, "uV". The text must arrive
    // trimmed, as a blank after the closing bracket would hide the unit.
    return {trimmed(text.substr(0, open)), trimmed(text.substr(open + 1, text.size() - open - 2))};
}

// Seconds per unit of a time column, or 0 when the name is not a time.
double timeColumnScale(const std::string& name) {
    // Compared with its unit still attached, so the caller passes the whole header cell and not
    // the name that nameAndUnit splits off.
    const std::string key = lower(name);
    if (key == "time_ms" || key == "ms" || key == "time (ms)" || key == "time[ms]" || key == "t_ms") return 1e-3;
    if (key == "time" || key == "t" || key == "time_s" || key == "time (s)" || key == "time[s]" || key == "t_s" ||
        key == "seconds" || key == "sec" || key == "s")
        return 1.0;
    return 0.0;
}

// The separator the header line uses most, outside quotes.
unsigned char headerSeparator(const char* text, std::size_t length) {
    std::size_t comma = 0, semicolon = 0, tab = 0;
    bool quoted = false;
    for (std::size_t i = 0; i < length && (quoted || (text[i] != '\n' && text[i] != '\r')); ++i) {
        // A doubled quote inside a quoted cell flips the flag twice and so leaves it as it was.
        if (text[i] == '"') quoted = !quoted;
        if (quoted) continue;
        comma += text[i] == ',';
        semicolon += text[i] == ';';
        tab += text[i] == '\t';
    }
    // On a tie the comma wins over both others and the semicolon over the tab; a header with none
    // of them, such as a single column, gets the comma.
    if (semicolon > comma && semicolon >= tab) return ';';
    if (tab > comma) return '\t';
    return ',';
}

bool parseNumber(const std::string& cell, double& value) {
    const std::string text = trimmed(cell);
    // strtod also reads hexadecimal ("0x10" as 16), which no table of samples means.
    if (text.empty() || text.find_first_of("xX") != std::string::npos) return false;
    char* stop = nullptr;
    value = std::strtod(text.c_str(), &stop);
    // The number must fill the cell: "12 uV" fails because strtod stops at the blank. By then
    // value has been overwritten, so it means nothing after false.
    return stop == text.c_str() + text.size();
}

int isSpace(unsigned char c) { return c == ' ' ? 1 : 0; }

}  // namespace

bool readSignalCsv(const char* text, std::size_t length, SignalInput& input, std::string& error) {
    if (length >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0) {
        text += 3;
        length -= 3;
    }
    const unsigned char separator = headerSeparator(text, length);
    csv_parser parser;
    // CSV_STRICT refuses stray quotes in a cell, and CSV_STRICT_FINI a quoted cell still open
    // where the text ends.
    if (csv_init(&parser, CSV_APPEND_NULL | CSV_STRICT | CSV_STRICT_FINI) != 0) {
        error = "out of memory";
        return false;
    }
    csv_set_delim(&parser, separator);
    csv_set_space_func(&parser, isSpace);  // a tab may be the separator: only blanks are trimmed
    Table table;
    // csv_parse stops early on an error, so a count below length means failure. csv_fini then
    // delivers a last row that no line break ends.
    const bool parsed = csv_parse(&parser, text, length, onCell, onRowEnd, &table) == length &&
                        csv_fini(&parser, onCell, onRowEnd, &table) == 0;
    // The message is built before csv_free, while the parser still holds its error code.
    if (!parsed) error = std::string("not a CSV file: ") + csv_strerror(csv_error(&parser));
    csv_free(&parser);
    if (!parsed) return false;
    if (table.rows.empty()) {
        error = "empty: no header row";
        return false;
    }

    const std::vector<std::string>& header = table.rows.front();
    // Checking the header is enough, as every later row must have the same number of cells.
    if (header.size() > kMaxColumns) {
        error = "row 1: " + std::to_string(header.size()) + " columns; an ECG table has at most " +
                std::to_string(kMaxColumns);
        return false;
    }
    std::vector<int> leadColumns;
    int timeColumn = -1;
    double timeScale = 0.0;
    input.leads.clear();
    input.leadNames.clear();
    // Units may come in the names, "I (uV)", as ecgplug decode writes them.
    SignalUnits namedUnits = SignalUnits::Detect;
    bool unitsNamed = true;
    for (std::size_t c = 0; c < header.size(); ++c) {
        const std::string whole = trimmed(header[c]);
        const auto [name, unit] = nameAndUnit(whole);
        if (isLeadName(name)) {
            leadColumns.push_back(static_cast<int>(c));
            input.leadNames.push_back(name);
            SignalUnits units{};
            const bool known = !unit.empty() && signalUnitsFromText(unit, units);
            // One lead without a known unit, or with another unit than the lead before it, turns
            // this off for good: "I (uV),II (uV)" sets the units, "I (uV),II (mV)" does not. The
            // first lead has nothing to be compared with.
            unitsNamed = unitsNamed && known && (leadColumns.size() == 1 || units == namedUnits);
            namedUnits = units;
        } else if (timeColumn < 0 && (timeScale = timeColumnScale(whole)) > 0.0) {
            // The first time column wins. Once it is set, the test above no longer calls
            // timeColumnScale, so a later column cannot overwrite timeScale.
            timeColumn = static_cast<int>(c);
        }
    }
    if (unitsNamed && !leadColumns.empty()) input.units = namedUnits;
    if (leadColumns.empty()) {
        // A number in the first cell suggests that the samples start at once, which earns a more
        // helpful message.
        double ignored = 0.0;
        error = !header.empty() && parseNumber(header[0], ignored)
                    ? "row 1: a header row naming the leads (I, II, V1 to V6, ...) comes first"
                    : "row 1: no column names a lead (I, II, V1 to V6, ...)";
        return false;
    }
    input.leads.assign(leadColumns.size(), {});
    std::vector<double> times;
    std::size_t firstData = 1;
    // A units row under the header (as rdsamp -v and ecgplug decode write it).
    if (table.rows.size() > 1 && table.rows[1].size() == header.size()) {
        SignalUnits units = SignalUnits::Detect;
        // Every lead's cell must name a unit, and the same one; otherwise the row is read as the
        // first samples. A units row overrides units taken from the names.
        bool unitsRow = true;
        for (std::size_t i = 0; i < leadColumns.size() && unitsRow; ++i) {
            SignalUnits cellUnits{};
            unitsRow = signalUnitsFromText(trimmed(table.rows[1][static_cast<std::size_t>(leadColumns[i])]), cellUnits) &&
                       (i == 0 || cellUnits == units);
            units = cellUnits;
        }
        if (unitsRow) {
            input.units = units;
            firstData = 2;
            // A column named just "time" was taken as seconds; "ms" beneath it makes 1500 mean 1.5
            // s.
            if (timeColumn >= 0 && lower(trimmed(table.rows[1][static_cast<std::size_t>(timeColumn)])) == "ms")
                timeScale = 1e-3;
        }
    }
    for (std::size_t r = firstData; r < table.rows.size(); ++r) {
        const std::vector<std::string>& row = table.rows[r];
        const std::string where = "row " + std::to_string(r + 1);
        // This check is what makes the column indexes taken from the header valid in this row.
        if (row.size() != header.size()) {
            error = where + ": " + std::to_string(row.size()) + " cells, the header has " +
                    std::to_string(header.size());
            return false;
        }
        for (std::size_t i = 0; i < leadColumns.size(); ++i) {
            double value = 0.0;
            const std::string& cell = row[static_cast<std::size_t>(leadColumns[i])];
            if (!parseNumber(cell, value)) {
                error = where + ", column " + input.leadNames[i] + ": '" + cell + "' is not a number";
                return false;
            }
            input.leads[i].push_back(value);
        }
        if (timeColumn >= 0) {
            double t = 0.0;
            // strtod also accepts "nan" and "inf", which would defeat the spacing check below.
            if (!parseNumber(row[static_cast<std::size_t>(timeColumn)], t) || !std::isfinite(t)) {
                error = where + ", column " + trimmed(header[static_cast<std::size_t>(timeColumn)]) + ": '" +
                        row[static_cast<std::size_t>(timeColumn)] + "' is not a time";
                return false;
            }
            times.push_back(t * timeScale);
        }
    }
    // Rows are reported counting from 1, so samples start at row 2, or at row 3 below a units row.
    input.firstRow = static_cast<int>(firstData) + 1;
    // With fewer than two times, or a last one not after the first, samplesPerSecond stays as it
    // was.
    if (times.size() >= 2 && times.back() > times.front()) {
        const double period = (times.back() - times.front()) / static_cast<double>(times.size() - 1);
        // A gap (missing samples) or time going back is no rate: resampled as one,
        // every sample would move in time. Times rounded to the millisecond pass.
        const double allowed = std::max(period / 2, 1e-3);
        // At 2000 Hz the period is 0.5 ms, and times rounded to the millisecond step by 0 or 1 ms:
        // 0.5 ms off, within the 1 ms allowed. At 500 Hz, one missing row makes a step of about 4
        // ms against 2 ms and is refused.
        for (std::size_t n = 1; n < times.size(); ++n) {
            if (std::fabs(times[n] - times[n - 1] - period) > allowed) {
                error = "row " + std::to_string(input.firstRow + static_cast<int>(n)) + ", column " +
                        trimmed(header[static_cast<std::size_t>(timeColumn)]) +
                        ": the times are not evenly spaced (a step of " + std::to_string(times[n] - times[n - 1]) +
                        " s, the rows average " + std::to_string(period) + " s)";
                return false;
            }
        }
        const double rate = static_cast<double>(times.size() - 1) / (times.back() - times.front());
        // Rounding to a thousandth of a hertz removes floating-point residue: 501 rows over 1 s
        // are 500 steps, hence 500 Hz.
        input.samplesPerSecond = std::round(rate * 1000.0) / 1000.0;
    }
    return true;
}

}  // namespace ecgplug::writer
