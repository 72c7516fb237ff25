/*
 * Turns CSV text into one value per lead and full-rate sample, in a single pass with a cursor that
 * moves only forward. The header line settles which column feeds which lead, so columns may come
 * in any order; later lines are read cell by cell against that map. Parsing stops at the first
 * problem and reports the rows read so far, which are by then already written to the leads.
 */
#include "ecg_csv.h"

#include <cstdlib>
#include <cstring>

#include "format/leads.h"

namespace ecgplug::writer {

namespace {

constexpr int kMaxColumns = 32;

struct Cursor {
    const char* p;
    const char* end;
};

// The next cell of the current line, without surrounding spaces.
bool nextCell(Cursor& c, const char*& first, const char*& last) {
    while (c.p < c.end && (*c.p == ' ' || *c.p == '\t')) ++c.p;
    first = c.p;
    while (c.p < c.end && *c.p != ',' && *c.p != '\n' && *c.p != '\r') ++c.p;
    last = c.p;
    while (last > first && (last[-1] == ' ' || last[-1] == '\t')) --last;
    if (c.p < c.end && *c.p == ',') {
        ++c.p;
        return true;  // more cells follow
    }
    return false;
}

// Takes a carriage return and line feed together as one line end, so the line count holds for
// either style.
void skipLineEnd(Cursor& c) {
    if (c.p < c.end && *c.p == '\r') ++c.p;
    if (c.p < c.end && *c.p == '\n') ++c.p;
}

bool sameName(const char* first, const char* last, const char* name) {
    const std::size_t n = static_cast<std::size_t>(last - first);
    return std::strlen(name) == n && std::strncmp(first, name, n) == 0;
}

bool parseNumber(const char* first, const char* last, double& value) {
    char buffer[64];
    const std::size_t n = static_cast<std::size_t>(last - first);
    // strtod needs a terminated string, so the cell is copied; 63 characters is the longest that
    // fits.
    if (n == 0 || n >= sizeof buffer) return false;
    std::memcpy(buffer, first, n);
    buffer[n] = '\0';
    char* stop = nullptr;
    value = std::strtod(buffer, &stop);
    // The whole cell must be a number: "12.5x" stops short and is refused.
    return stop == buffer + n;
}

}  // namespace

CsvResult parseEcgCsv(const char* text, std::size_t length, StoredLeads& leads) {
    Cursor c{text, text + length};
    int columnOf[kStoredLeadCount];
    for (int& column : columnOf) column = -1;
    int derivedColumn[kDerivedLeadCount];
    for (int& column : derivedColumn) column = -1;
    int columns = 0;
    for (bool more = true; more; ++columns) {
        if (columns == kMaxColumns) return {WriterError::BadSignal, 0, 1};
        const char* first;
        const char* last;
        more = nextCell(c, first, last);
        // When a name appears twice, the later column wins. A name that matches no lead still
        // counts as a column, and its cells must be numbers too.
        for (int lead = 0; lead < kStoredLeadCount; ++lead)
            if (sameName(first, last, format::kStoredLeadNames[lead])) columnOf[lead] = columns;
        for (int lead = 0; lead < kDerivedLeadCount; ++lead)
            if (sameName(first, last, format::kDerivedLeadNames[lead])) derivedColumn[lead] = columns;
    }
    // Derived leads are all or nothing: one missing column clears the flag and none is read,
    // whereas a missing stored lead refuses the text.
    leads.derivedGiven = true;
    for (int column : derivedColumn) leads.derivedGiven = leads.derivedGiven && column >= 0;
    skipLineEnd(c);
    for (int column : columnOf)
        if (column < 0) return {WriterError::BadSignal, 0, 1};

    int rows = 0;
    int line = 1;
    while (c.p < c.end) {
        ++line;
        if (*c.p == '\n' || *c.p == '\r') {  // an empty line ends nothing; skip it
            skipLineEnd(c);
            continue;
        }
        if (rows == kFullRateSamples) return {WriterError::BadSignal, rows, line};
        double values[kMaxColumns];
        int count = 0;
        for (bool more = true; more; ++count) {
            // Checked before the cell is stored, which keeps count inside values, as columns is at
            // most 32.
            if (count == columns) return {WriterError::BadSignal, rows, line};
            const char* first;
            const char* last;
            more = nextCell(c, first, last);
            if (!parseNumber(first, last, values[count])) return {WriterError::BadSignal, rows, line};
        }
        skipLineEnd(c);
        if (count != columns) return {WriterError::BadSignal, rows, line};
        for (int lead = 0; lead < kStoredLeadCount; ++lead) leads.microvolts[lead][rows] = values[columnOf[lead]];
        if (leads.derivedGiven)
            for (int lead = 0; lead < kDerivedLeadCount; ++lead)
                leads.derivedMicrovolts[lead][rows] = values[derivedColumn[lead]];
        ++rows;
    }
    // Too few rows is the fault of no single line, so the line is given as 0.
    if (rows != kFullRateSamples) return {WriterError::BadSignal, rows, 0};
    return {WriterError::None, rows, 0};
}

}  // namespace ecgplug::writer
