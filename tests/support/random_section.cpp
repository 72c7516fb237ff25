#include "random_section.h"

namespace ecgtest {

namespace {

// A small linear congruential generator: deterministic on every platform.
struct Lcg {
    std::uint32_t state;
    std::uint8_t next() {
        state = state * 1664525u + 1013904223u;
        return static_cast<std::uint8_t>(state >> 24);
    }
};

void appendBe16(Bytes& bytes, std::uint16_t value) {
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
    bytes.push_back(static_cast<std::uint8_t>(value));
}

void appendStream(Bytes& section, Lcg& random, int codeBytes) {
    appendBe16(section, static_cast<std::uint16_t>(codeBytes + 2));
    for (int i = 0; i < codeBytes; ++i) section.push_back(random.next());
}

}  // namespace

std::size_t beatTableOffset(const SectionSpec& spec) {
    return 104 + 86 * static_cast<std::size_t>(spec.longGroups) + (spec.group5 ? 14 : 0);
}

Bytes buildRandomSection(const SectionSpec& spec) {
    Lcg random{spec.seed * 2654435761u + 1};
    Bytes section(82);
    for (std::uint8_t& byte : section) byte = random.next();
    appendBe16(section, static_cast<std::uint16_t>(300 + spec.seed % 50));  // spanBefore
    appendBe16(section, static_cast<std::uint16_t>(400 + spec.seed % 70));  // spanAfter
    // Group 0, then the long groups; a group's first two bytes are never 0xFF 0xFF.
    auto appendGroup = [&](int size) {
        section.push_back(0x10);
        section.push_back(static_cast<std::uint8_t>(section.size()));
        for (int i = 2; i < size; ++i) section.push_back(random.next() & 0x7F);
    };
    appendGroup(14);
    for (int k = 0; k < spec.longGroups; ++k) appendGroup(86);
    if (spec.longGroups < 4) appendBe16(section, 0xFFFF);
    else appendBe16(section, 0x0000);  // after four long groups this word is not examined
    if (spec.group5) appendGroup(14);
    appendBe16(section, 0xFFFF);

    // Beats spread over the 2500 half-rate rows, at least 20 rows apart.
    const int spacing = spec.beats > 0 ? 2400 / spec.beats : 0;
    for (int i = 0; i < spec.beats; ++i) {
        const int position = 40 + i * spacing + random.next() % (spacing > 20 ? spacing - 20 : 1);
        appendBe16(section, static_cast<std::uint16_t>(position));
        section.push_back(random.next());  // kind, phase and the unused bits
    }
    appendBe16(section, 0xFFFF);
    for (int i = 0; i < spec.marks; ++i) {
        appendBe16(section, static_cast<std::uint16_t>(100 + 7 * i));
        section.push_back(random.next());
    }
    appendBe16(section, 0xFFFF);

    appendStream(section, random, spec.referenceCodeBytes);
    for (int lead = 0; lead < 8; ++lead) appendStream(section, random, spec.leadCodeBytes);
    return section;
}

}  // namespace ecgtest
