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
        if (10 * v > 6 * top && v > rows[static_cast<std::size_t>(r - 1)][1] &&
            v >= rows[static_cast<std::size_t>(r + 1)][1] && (beats.empty() || r - beats.back() >= 100))
            beats.push_back(r);
    }
    return beats;
}

}  // namespace ecgbench
