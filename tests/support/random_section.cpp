/*
 * Fills a SectionSpec with pseudo-random parts and has buildSection lay them out. One generator,
 * seeded from the spec, is passed by reference through each step, so every draw shifts all later
 * ones. Adding, dropping or reordering a draw changes the section a seed gives.
 */
#include "random_section.h"

#include "section_builder.h"

namespace ecgtest {

namespace {

// A small linear congruential generator: the same numbers on every platform.
struct Lcg {
    std::uint32_t state;
    std::uint8_t next() {
        // Unsigned overflow wraps modulo 2^32, as the generator needs. The top byte is returned
        // because the low bits of such a generator repeat after short periods.
        state = state * 1664525u + 1013904223u;
        return static_cast<std::uint8_t>(state >> 24);
    }
};

Bytes randomBytes(Lcg& random, int count) {
    Bytes bytes(static_cast<std::size_t>(count));
    for (std::uint8_t& byte : bytes) byte = random.next();
    return bytes;
}

GroupHead randomGroup(Lcg& random) {
    GroupHead group;
    // Tags stay within 0x1000 to 0x10FF, so none can be the 0xFFFF that ends the group list.
    group.tag = static_cast<std::uint16_t>(0x1000 | random.next());
    group.span = random.next();
    for (std::uint16_t& point : group.points) point = static_cast<std::uint16_t>(random.next() << 2);
    return group;
}

}  // namespace

Bytes buildRandomSection(const RandomSectionSpec& spec) {
    Lcg random{spec.seed * 2654435761u + 1};
    SectionSpec section;
    section.spanBefore = static_cast<std::uint16_t>(300 + spec.seed % 50);
    section.spanAfter = static_cast<std::uint16_t>(400 + spec.seed % 70);
    section.group0 = randomGroup(random);
    for (int k = 0; k < spec.longGroups; ++k) section.longGroups.push_back(randomGroup(random));
    if (spec.longGroups == 4) section.longGroupsEnd = 0x0000;  // not examined after four groups
    if (spec.group5) section.groupFive = randomGroup(random);

    // Beats spread over the 2500 half-rate rows, at least 20 rows apart.
    const int spacing = spec.beats > 0 ? 2400 / spec.beats : 0;
    for (int i = 0; i < spec.beats; ++i) {
        // With 8 beats the spacing is 300 and the jitter 0 to 279, so the last beat is at most 40
        // + 2100 + 279 = 2419. The test also keeps the divisor above zero.
        const int jitter = spacing > 20 ? random.next() % (spacing - 20) : 0;
        section.beats.push_back({static_cast<std::uint16_t>(40 + i * spacing + jitter), random.next()});
    }
    for (int i = 0; i < spec.marks; ++i)
        section.marks.push_back({static_cast<std::uint16_t>(100 + 7 * i), random.next()});
    section.referenceStream = codedStream(randomBytes(random, spec.referenceCodeBytes));
    for (Bytes& stream : section.leadStreams) stream = codedStream(randomBytes(random, spec.leadCodeBytes));
    return buildSection(section);
}

}  // namespace ecgtest
