/*
 * Turns a comma-separated recording into the inputs of a bench record: first or second differences
 * of its leads and a table of its beats. Beats are found on the column with index 1 and serve both
 * the reference window and the table, so the two agree on positions. All positions count rows.
 */
#include "recording.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

namespace ecgbench {

HalfRate loadRecording(const char* path) {
    std::ifstream in(path);
    HalfRate rows;
    std::string line;
    std::getline(in, line);  // lead names
    while (std::getline(in, line)) {
        std::array<std::int32_t, 8> row{};
        std::stringstream fields(line);
        std::string field;
        for (std::int32_t& v : row) {
            std::getline(fields, field, ',');
            // A field that does not start with a number makes stoi throw; a file that cannot be
            // opened just gives no rows.
            v = std::stoi(field);
        }
        rows.push_back(row);
    }
    return rows;
}

std::vector<int> beatPositions(const HalfRate& rows) {
    std::int32_t top = 0;
    for (const auto& row : rows) top = std::max(top, row[1]);
    std::vector<int> beats;
    for (int r = 1; r + 1 < static_cast<int>(rows.size()); ++r) {
        const std::int32_t v = rows[static_cast<std::size_t>(r)][1];
        // The integer form of "above 60 % of the top": with a top of 1000, v must exceed 600. On a
        // flat top the first row counts.
        if (10 * v > 6 * top && v > rows[static_cast<std::size_t>(r - 1)][1] &&
            v >= rows[static_cast<std::size_t>(r + 1)][1] && (beats.empty() || r - beats.back() >= 100))
            beats.push_back(r);
    }
    return beats;
}

HalfRate noisyVariant(const HalfRate& rows, int k) {
    HalfRate noisy = rows;
    if (k == 0) return noisy;
    std::uint32_t noise = 12345u + 7919u * static_cast<std::uint32_t>(k);
    for (auto& row : noisy)
        for (std::int32_t& v : row) {
            noise = noise * 1664525u + 1013904223u;
            // The top three bits give 0 to 7, so the change is -2 to 2. The seed depends on k
            // alone, which makes each variant repeatable.
            v += static_cast<std::int32_t>(noise >> 29) % 5 - 2;
        }
    return noisy;
}

std::vector<std::int32_t> referenceValues(const HalfRate& rows) {
    const std::vector<int> beats = beatPositions(rows);
    const int fiducial = beats.size() > 2 ? beats[2] : 600;
    std::vector<std::int32_t> values;
    for (std::size_t lead = 0; lead < 8; ++lead) {
        // The window runs from 125 rows before the fiducial to 174 after it, and the rows must
        // cover it.
        auto s = [&](int t) { return rows[static_cast<std::size_t>(fiducial - 125 + t)][lead]; };
        values.push_back(s(0));
        values.push_back(s(1));
        // Second differences after two plain samples: 5, 7, 10 becomes 5, 7, 1.
        for (int t = 2; t < 300; ++t) values.push_back(s(t) - 2 * s(t - 1) + s(t - 2));
    }
    return values;
}

std::vector<std::int32_t> leadValues(const HalfRate& rows, std::size_t lead) {
    std::vector<std::int32_t> values;
    std::int32_t previous = 0;
    for (std::size_t m = 0; 2 * m < rows.size(); ++m) {
        // Every second row is taken: 10, 13, 11 there become 10, 3, -2.
        const std::int32_t x = rows[2 * m][lead];
        values.push_back(m == 0 ? x : x - previous);
        previous = x;
    }
    return values;
}

std::vector<Beat> beatTable(const HalfRate& rows) {
    const std::vector<int> beats = beatPositions(rows);
    std::vector<Beat> table;
    for (std::size_t b = 0; b < beats.size(); ++b) {
        const std::size_t kind = b == 4 ? 1 : (b == 7 ? 5 : 0);
        // The low three bits hold the kind, the next three the index modulo 8: entry 7 gives 5 |
        // 56 = 61.
        table.push_back({static_cast<std::uint16_t>(beats[b]), static_cast<std::uint8_t>(kind | ((b % 8) << 3))});
    }
    return table;
}

}  // namespace ecgbench
