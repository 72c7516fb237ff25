#include "bit_reader.h"

namespace ecgplug {
namespace {

// The table entry for the code that `bits` (tableBits of them, the first bit
// highest) begin with; 0 when the code is longer than tableBits, except a word
// escape whose prefix fits, which gets its length and the word mark.
constexpr std::uint16_t codeEntry(std::uint32_t bits, int tableBits, int runLimit) {
    int taken = 0;
    auto next = [&](int count) {
        const std::uint32_t field = (bits >> (tableBits - taken - count)) & ((1u << count) - 1);
        taken += count;
        return static_cast<std::int32_t>(field);
    };
    auto entry = [&](std::int32_t value) {
        return static_cast<std::uint16_t>(static_cast<std::uint32_t>(value * 4 * 64) |
                                          static_cast<std::uint32_t>(taken));
    };
    int run = 0;
    while (run < runLimit && next(1) == 1) ++run;
    if (run == 0) return entry(0);
    if (run < runLimit) return entry(next(1) == 0 ? run : -run);
    if (taken + 4 > tableBits) return 0;
    const std::int32_t v = next(4);
    if (v != 0) return entry(v - 8);
    if (taken + 4 > tableBits) return 0;
    const std::int32_t w = next(4);
    if (w == 0) {  // word form: the value follows in 16 bits
        taken += 16;
        return entry(kWordMark / 4);
    }
    if (taken + 4 > tableBits) return 0;
    const std::int32_t u = 16 * w + next(4);
    return entry(u - 8 <= 127 ? u - 8 : u - 263);
}

template <std::size_t size>
constexpr std::array<std::uint16_t, size> makeCodeTable(int tableBits, int runLimit) {
    std::array<std::uint16_t, size> table{};
    for (std::uint32_t bits = 0; bits < size; ++bits) table[bits] = codeEntry(bits, tableBits, runLimit);
    return table;
}

// The byte and word escapes of the reference stream by the 8 bits after
// 1111111 0000.
constexpr std::array<std::uint16_t, 256> makeReferenceEscapeTable() {
    std::array<std::uint16_t, 256> table{};
    constexpr auto prefix = static_cast<std::uint32_t>(((1 << kReferenceRunLimit) - 1) << 4);  // 11 bits
    for (std::uint32_t u = 0; u < 256; ++u) {
        const std::uint32_t bits = (prefix << 8 | u) << 13;  // prefix, u, zeros: 32 bits
        table[u] = codeEntry(bits, 32, kReferenceRunLimit);
    }
    return table;
}

// A code of the reference stream at the top of `bits` (tableBits of them) that
// lies wholly inside them and is no byte or word escape: its value and length.
struct ShortCode {
    bool found;
    std::int32_t value;
    int length;
};

constexpr ShortCode shortReferenceCode(std::uint32_t bits, int tableBits) {
    const std::uint16_t entry = codeEntry(bits, tableBits, kReferenceRunLimit);
    const int length = entry & 63;
    const std::int32_t value = static_cast<std::int16_t>(entry) >> 6;
    if (length == 0 || value == kWordMark) return {false, 0, 0};
    return {true, value / 4, length};
}

// The first one or two codes of every 12-bit pattern (bit_reader.h).
constexpr std::array<std::uint16_t, 1 << kReferenceTableBits> makeReferencePairTable() {
    std::array<std::uint16_t, 1 << kReferenceTableBits> table{};
    constexpr int bits = kReferenceTableBits;
    for (std::uint32_t pattern = 0; pattern < table.size(); ++pattern) {
        const ShortCode first = shortReferenceCode(pattern, bits);
        if (!first.found) continue;  // count 0: the escape table's
        const std::uint32_t rest = (pattern << first.length) & ((1u << bits) - 1);
        ShortCode second = shortReferenceCode(rest, bits);
        if (second.length > bits - first.length) second.found = false;  // runs past the pattern
        const int count = second.found ? 2 : 1;
        const int length = first.length + (second.found ? second.length : 0);
        const auto field = [](std::int32_t value) { return static_cast<std::uint32_t>(value) & 31u; };
        table[pattern] = static_cast<std::uint16_t>(static_cast<std::uint32_t>(length) | static_cast<std::uint32_t>(count) << 4 |
                                                    field(first.value) << 6 |
                                                    field(second.found ? second.value : 0) << 11);
    }
    return table;
}

}  // namespace

constexpr std::array<std::uint16_t, 256> kReferenceEscapeTable = makeReferenceEscapeTable();

constexpr std::array<std::uint16_t, 1 << kLeadTableBits> kLeadCodeTable =
    makeCodeTable<1 << kLeadTableBits>(kLeadTableBits, kLeadRunLimit);
constexpr std::array<std::uint16_t, 1 << kReferenceTableBits> kReferenceCodeTable =
    makeCodeTable<1 << kReferenceTableBits>(kReferenceTableBits, kReferenceRunLimit);
constexpr std::array<std::uint16_t, 1 << kReferenceTableBits> kReferencePairTable = makeReferencePairTable();

namespace {

// Reads one entry of every cache line of `table`, in order: sequential loads
// that the processor fetches many at a time.
template <typename Table>
std::uint32_t readEveryLine(const Table& table) {
    constexpr std::size_t kLineBytes = 64;
    constexpr std::size_t kStep = kLineBytes / sizeof table[0];
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < table.size(); i += kStep) sum += table[i];
    return sum;
}

// Run when the library is loaded: the code tables' pages are mapped then, not
// in the first decode, where the first touch of each page (the lead table
// spans 32) would stop a stream's chain of lookups for a page fault.
__attribute__((constructor)) void mapCodeTablePages() { warmCodeTables<platform::LanesPath::base>(); }

}  // namespace

template <platform::LanesPath path>
void warmCodeTables() {
    // The side-by-side lead decode works its codes out from their bits and
    // looks up only a stream's last few values: reading its 128 KB table
    // through would cost more than those few lookups wait.
    std::uint32_t sum = readEveryLine(kReferenceCodeTable) + readEveryLine(kReferencePairTable) +
                        readEveryLine(kReferenceEscapeTable);
    if constexpr (path != platform::LanesPath::avx512) sum += readEveryLine(kLeadCodeTable);
    // The loads are what is wanted, not the sum.
    asm volatile("" : : "r"(sum));
}

template void warmCodeTables<platform::LanesPath::base>();
template void warmCodeTables<platform::LanesPath::avx512>();

}  // namespace ecgplug
