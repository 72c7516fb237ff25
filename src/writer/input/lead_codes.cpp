/*
 * Maps a channel's code, or the wording of its meaning, to one of twelve fixed lead names, with ""
 * for anything unmatched. Numeric codes pass through numberAfter, which strips a prefix and parses
 * the digits, and then leadNumbered, which looks the number up. Textual names go to knownName
 * instead. No state is kept between calls.
 */
#include "lead_codes.h"

#include <cctype>
#include <cstdlib>

namespace ecgplug::writer {

namespace {

// The lead numbers both code tables share: 1 to 8 for I, II, V1 to V6, 61 to 64
// for III, aVR, aVL, aVF.
std::string leadNumbered(long number) {
    static constexpr const char* kFirstEight[] = {"I", "II", "V1", "V2", "V3", "V4", "V5", "V6"};
    static constexpr const char* kDerived[] = {"III", "aVR", "aVL", "aVF"};
    if (number >= 1 && number <= 8) return kFirstEight[number - 1];
    if (number >= 61 && number <= 64) return kDerived[number - 61];
    return "";
}

// Zero stands for failure, which works because leadNumbered maps 0 to "". With prefix "2:", "2:61"
// gives 61 and so III, while "2:" alone or "2:6a" gives 0.
long numberAfter(std::string_view value, std::string_view prefix) {
    if (value.substr(0, prefix.size()) != prefix || value.size() == prefix.size()) return 0;
    long number = 0;
    for (char c : value.substr(prefix.size())) {
        // The bound is tested before multiplying, so the number never passes 10009 and a long
        // digit string cannot overflow.
        if (!std::isdigit(static_cast<unsigned char>(c)) || number > 1000) return 0;
        number = number * 10 + (c - '0');
    }
    return number;
}

std::string knownName(std::string_view name) {
    static constexpr const char* kNames[] = {"I", "II", "V1", "V2", "V3", "V4", "V5", "V6",
                                             "III", "aVR", "aVL", "aVF"};
    for (const char* known : kNames) {
        std::string_view k(known);
        if (k.size() != name.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < k.size(); ++i)
            same = same && std::toupper(static_cast<unsigned char>(k[i])) == std::toupper(static_cast<unsigned char>(name[i]));
        // The table's spelling is returned, not the caller's: "AVR" comes back as "aVR".
        if (same) return known;
    }
    return "";
}

}  // namespace

std::string leadFromDicomCode(std::string_view scheme, std::string_view value, std::string_view meaning) {
    if (scheme == "SCPECG") return leadNumbered(numberAfter(value, "5.6.3-9-"));
    if (scheme == "MDC") return leadNumbered(numberAfter(value, "2:"));
    // Another scheme: the meaning, "Lead II" or "Lead I (Einthoven)".
    if (meaning.substr(0, 5) != "Lead ") return "";
    std::string_view rest = meaning.substr(5);
    // Without a space, find returns npos and substr keeps the whole rest.
    return knownName(rest.substr(0, rest.find(' ')));
}

std::string leadFromAecgCode(std::string_view code) {
    constexpr std::string_view kPrefix = "MDC_ECG_LEAD_";
    if (code.substr(0, kPrefix.size()) != kPrefix) return "";
    return knownName(code.substr(kPrefix.size()));
}

}  // namespace ecgplug::writer
