/*
 * Walks the headers of a PE file held whole in memory and collects its export table. Image
 * supplies bounds-checked little-endian reads, so a truncated header throws instead of reading
 * past the buffer. The path runs from the DOS header over the PE signature and the optional header
 * to the export directory, whose addresses are relative to the loaded image and must go through
 * the section table before they can index the file.
 */
#include "pe_exports.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace ecgtest {

namespace {

struct Image {
    std::vector<std::uint8_t> bytes;

    std::uint32_t u32(std::size_t at) const {
        if (at + 4 > bytes.size()) throw std::runtime_error("PE file truncated");
        const auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(bytes[at + i]); };
        // Widened to unsigned before shifting, since a byte of 0x80 or more shifted by 24 would
        // not fit an int. Bytes 50 45 00 00 give 0x00004550.
        return byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
    }
    std::uint16_t u16(std::size_t at) const {
        if (at + 2 > bytes.size()) throw std::runtime_error("PE file truncated");
        return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
    }
};

}  // namespace

std::map<std::string, unsigned> readPeExports(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("cannot open " + path);
    Image image{std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file), {})};
    const std::size_t nt = image.u32(0x3C);
    if (image.u32(nt) != 0x00004550) throw std::runtime_error("not a PE image");
    const std::size_t coff = nt + 4;
    const unsigned sectionCount = image.u16(coff + 2);
    const std::size_t optional = coff + 20;
    const std::size_t optionalSize = image.u16(coff + 16);
    const bool pe32plus = image.u16(optional) == 0x20B;
    // PE32+ has wider fields ahead of the data directories, which moves them from 96 to 112; the
    // export entry is the first.
    const std::size_t directories = optional + (pe32plus ? 112 : 96);
    const std::uint32_t exportRva = image.u32(directories);
    std::map<std::string, unsigned> exports;
    if (exportRva == 0) return exports;

    const std::size_t sections = optional + optionalSize;
    auto fileOffset = [&](std::uint32_t rva) -> std::size_t {
        for (unsigned s = 0; s < sectionCount; ++s) {
            const std::size_t header = sections + 40 * s;
            const std::uint32_t virtualAddress = image.u32(header + 12);
            const std::uint32_t size = std::max(image.u32(header + 8), image.u32(header + 16));
            // With virtual address 0x1000 and raw data at 0x400, RVA 0x1010 lands at file offset
            // 0x410.
            if (rva >= virtualAddress && rva < virtualAddress + size)
                return rva - virtualAddress + image.u32(header + 20);
        }
        throw std::runtime_error("RVA outside every section");
    };

    const std::size_t directory = fileOffset(exportRva);
    const unsigned base = image.u32(directory + 16);
    const unsigned functionCount = image.u32(directory + 20);
    const unsigned nameCount = image.u32(directory + 24);
    const std::size_t functions = fileOffset(image.u32(directory + 28));
    // Without names the table addresses may be zero, which fileOffset would reject by throwing.
    const std::size_t names = nameCount ? fileOffset(image.u32(directory + 32)) : 0;
    const std::size_t nameOrdinals = nameCount ? fileOffset(image.u32(directory + 36)) : 0;
    std::vector<bool> named(functionCount, false);
    for (unsigned i = 0; i < nameCount; ++i) {
        const std::size_t at = fileOffset(image.u32(names + 4 * i));
        std::size_t end = at;
        while (end < image.bytes.size() && image.bytes[end] != 0) ++end;
        const std::string name(image.bytes.begin() + static_cast<long>(at), image.bytes.begin() + static_cast<long>(end));
        // An index into the function table, not yet an ordinal: index 2 with base 1 is ordinal 3.
        const unsigned index = image.u16(nameOrdinals + 2 * i);
        if (index < functionCount) named[index] = true;
        exports[name] = base + index;
    }
    // A zero address marks an unused slot in the ordinal range, so it is not listed.
    for (unsigned i = 0; i < functionCount; ++i)
        if (!named[i] && image.u32(functions + 4 * i) != 0) exports["#" + std::to_string(base + i)] = base + i;
    return exports;
}

}  // namespace ecgtest
