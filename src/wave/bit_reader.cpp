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

}  // namespace

constexpr std::array<std::uint16_t, 256> kReferenceEscapeTable = makeReferenceEscapeTable();

constexpr std::array<std::uint16_t, 1 << kLeadTableBits> kLeadCodeTable =
    makeCodeTable<1 << kLeadTableBits>(kLeadTableBits, kLeadRunLimit);
constexpr std::array<std::uint16_t, 1 << kReferenceTableBits> kReferenceCodeTable =
    makeCodeTable<1 << kReferenceTableBits>(kReferenceTableBits, kReferenceRunLimit);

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
    std::uint32_t sum = readEveryLine(kReferenceCodeTable) + readEveryLine(kReferenceEscapeTable);
    if constexpr (path != platform::LanesPath::avx512) sum += readEveryLine(kLeadCodeTable);
    // The loads are what is wanted, not the sum.
    asm volatile("" : : "r"(sum));
}

template void warmCodeTables<platform::LanesPath::base>();
template void warmCodeTables<platform::LanesPath::avx512>();

}  // namespace ecgplug
