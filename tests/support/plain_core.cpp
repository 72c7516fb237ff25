/*
 * Decodes the coded streams one bit and one sample at a time, giving results to hold against the
 * library's faster decode. The reference stream comes first, because each lead adds its reference
 * beat back at half rate; only then are rhythm and beats interpolated to full rate and the rows
 * widened to 16 cells. The work is done in place in the caller's rows and reference buffer, so
 * several loops depend on their direction. Deriving the four further leads and removing the means
 * are separate steps, in that order, since the means cover the derived cells too.
 */
#include "support/plain_core.h"

#include <algorithm>

namespace ecgtest::plain {
namespace {

using ecgplug::BeatEntry;

// Keeps the low 16 bits, so sums wrap instead of saturating: 40000 becomes -25536.
std::int16_t cut(std::int32_t value) { return static_cast<std::int16_t>(value); }

std::int32_t readField(Reader& reader, int bits) {
    std::int32_t value = 0;
    for (int i = 0; i < bits; ++i) value = 2 * value + readBit(reader);
    return value;
}

// x[j] with the edge samples held.
std::int32_t held(const std::vector<std::int16_t>& x, std::int32_t j) {
    // x must not be empty, or the clamp range would be 0 to -1. With 300 samples, j = -2 gives
    // x[0] and j = 301 gives x[299].
    const auto n = static_cast<std::int32_t>(x.size());
    return x[static_cast<std::size_t>(std::clamp(j, 0, n - 1))];
}

}  // namespace

void start(Reader& reader, const std::uint8_t* stream) {
    reader.stream = stream;
    // The length is big-endian and signed: a first byte of 0x80 or more makes it negative, and the
    // stream counts as exhausted at once.
    reader.streamLength = static_cast<std::int16_t>((stream[0] << 8) | stream[1]);
    // The cursor rests on the second length byte because readBit steps forward before it loads;
    // the first data byte is stream[2].
    reader.cursor = 1;
    reader.currentByte = 0;
    reader.bitsLeft = 0;
}

// Looks at the byte loaded last, not at the bits left in it. Callers ask between values, so a
// value once begun is read to its end.
bool exhausted(const Reader& reader) { return reader.cursor >= reader.streamLength; }

int readBit(Reader& reader) {
    if (reader.bitsLeft == 0) {
        ++reader.cursor;
        reader.currentByte = reader.stream[reader.cursor];
        reader.bitsLeft = 7;
    } else {
        // The current bit is kept in the top place: 0xA0 yields 1, 0, 1 and then zeros, the first
        // bit straight from the load and the rest after one shift each.
        reader.currentByte = static_cast<std::uint8_t>(reader.currentByte << 1);
        --reader.bitsLeft;
    }
    return reader.currentByte >> 7;
}

std::int32_t readEscape(Reader& reader) {
    const std::int32_t v = readField(reader, 4);
    if (v != 0) return v - 8;
    const std::int32_t w = readField(reader, 4);
    if (w != 0) {
        const std::int32_t u = 16 * w + readField(reader, 4);
        // u runs from 16 to 255. Up to 135 it gives 8 to 127, and from 136 (-127) to 255 (-8) the
        // negative values, so the byte form never repeats a short-form value.
        return u - 8 <= 127 ? u - 8 : u - 263;
    }
    return cut(readField(reader, 16));
}

std::int32_t readRunValue(Reader& reader, int runLimit) {
    // With runLimit 4, the bits 0 give 0, 1100 give 2 and 1101 give -2. A full run 1111 has no
    // closing zero: the escape bits follow directly.
    int n = 0;
    while (n < runLimit && readBit(reader) == 1) ++n;
    if (n == 0) return 0;
    if (n < runLimit) return readBit(reader) == 0 ? n : -n;
    return readEscape(reader);
}

std::vector<std::int16_t> interpolate(const std::vector<std::int16_t>& x, std::int32_t divisor) {
    const auto n = static_cast<std::int32_t>(x.size());
    std::vector<std::int16_t> y(2 * x.size());
    for (std::int32_t k = 0; k < n; ++k) {
        // Both weight sets sum to 128, so divisor 128 keeps the level and 64 doubles it: a
        // constant 100 becomes 100 or 200. The division truncates toward zero, where a shift would
        // round negative values down.
        const std::int32_t early = -3 * held(x, k - 2) + 29 * held(x, k - 1) + 111 * held(x, k) - 9 * held(x, k + 1);
        const std::int32_t late = -9 * held(x, k - 1) + 111 * held(x, k) + 29 * held(x, k + 1) - 3 * held(x, k + 2);
        y[static_cast<std::size_t>(2 * k)] = cut(early / divisor);
        y[static_cast<std::size_t>(2 * k + 1)] = cut(late / divisor);
    }
    return y;
}

void decodeReferenceStream(const std::uint8_t* stream, std::int16_t* reference) {
    Reader reader;
    start(reader, stream);
    for (int j = 0; j < 2400; ++j) {
        // Values missing from a short stream are not written, so they keep what the caller's
        // buffer held before.
        if (exhausted(reader)) break;
        reference[j] = cut(4 * readRunValue(reader, 7));
    }
    for (int k = 0; k < 8; ++k) {
        std::int16_t* s = reference + 300 * k;
        // Undoes second differences within each beat; the first two samples are stored as they
        // are. 4, 8, 0, 0 becomes 4, 8, 12, 16: zeros continue the slope.
        for (int t = 2; t < 300; ++t) s[t] = cut(s[t] + 2 * s[t - 1] - s[t - 2]);
    }
}

void decodeLeadStream(const std::uint8_t* stream, std::int16_t* workingRows, int lead, std::int32_t rowCount) {
    auto cell = [&](std::int32_t row) -> std::int16_t& { return workingRows[kWorkingCells * row + 1 + lead]; };
    const std::int32_t h = rowCount / 2;
    Reader reader;
    start(reader, stream);
    for (std::int32_t m = 0; m < h; ++m) {
        if (exhausted(reader)) {
            // These are still differences, so zeros make the sum below hold the last level to the
            // end.
            for (std::int32_t rest = m; rest < h; ++rest) cell(rest) = 0;
            break;
        }
        cell(m) = cut(4 * readRunValue(reader, 4));
    }
    for (std::int32_t m = 1; m < h; ++m) cell(m) = cut(cell(m) + cell(m - 1));
    // With fewer than two rows there is no coded value, and cell(h - 1) below would lie before the
    // first row.
    if (h == 0) {
        for (std::int32_t r = 0; r < rowCount; ++r) cell(r) = 0;
        return;
    }
    // Saved now, because the loop may overwrite this cell.
    const std::int16_t last = cell(h - 1);
    // Goes downward so that the values at m - 1 and below are still unspread when they are read.
    // Values 0 and 4 over four rows become 0, 1, 3, 4.
    for (std::int32_t m = h - 1; m >= 1; --m) {
        const std::int32_t v = cell(m);
        const std::int32_t before = cell(m - 1);
        cell(2 * m) = cut((3 * v + before) >> 2);
        cell(2 * m - 1) = cut((v + 3 * before) >> 2);
    }
    // The last value is held to the end (for an odd row count over two rows).
    for (std::int32_t r = 2 * h - 1; r < rowCount; ++r) cell(r) = last;
}

void reinsertReferenceBeat(const BeatEntry* beatTable, const std::int16_t* reference, std::int16_t* workingRows,
                           int lead, std::int32_t rowCount) {
    const std::int16_t* ref = reference + 300 * lead;
    auto inSamples = [](std::int32_t t) { return t >= 0 && t < 300; };
    auto add = [&](std::int32_t row, std::int32_t amount) {
        if (row < 0 || row >= rowCount) return;
        std::int16_t& c = workingRows[kWorkingCells * row + 1 + lead];
        c = cut(c + amount);
    };
    std::int32_t b = 0;
    for (int e = 0; e < ecgplug::kBeatTableCapacity && beatTable[e].position != 0xFFFF; ++e) {
        // Positions of 0x8000 and up turn negative and put the beat before the first row; add then
        // drops the rows that fall outside.
        const std::int32_t p = static_cast<std::int16_t>(beatTable[e].position);
        const int kind = beatTable[e].type & 7;
        const int phase = (beatTable[e].type >> 3) & 7;
        if (kind != 0 && kind != 5) {
            // Other kinds add nothing, but keep the next reference beat from starting earlier than
            // 30 rows after them.
            b = p + 30;
            continue;
        }
        const bool last = e + 1 == ecgplug::kBeatTableCapacity || beatTable[e + 1].position == 0xFFFF;
        // For the last beat, next - 60 becomes rowCount, so no following beat shortens the window.
        const std::int32_t next = last ? rowCount + 60 : static_cast<std::int16_t>(beatTable[e + 1].position);
        // Position p lines up with sample 125. With p = 501 and no near neighbours, the window 377
        // to 675 is narrowed to even borders, 378 to 674, the end not included.
        std::int32_t start = std::max(b, p - 124);
        start = (start + 1) & ~1;
        std::int32_t end = std::max(p + 30, std::min(p + 174, next - 60));
        end &= ~1;
        if (start > 0) {
            const std::int32_t t = 125 + start - p;
            if (inSamples(t)) {
                // Softens the border: a quarter of the first sample moves to the row before. A
                // step from 0 to 40 becomes 0, 10, 30, 40.
                const std::int32_t g = ref[t] / 4;
                add(start - 1, g);
                add(start, -g);
            }
        }
        for (std::int32_t r = start; r < end; ++r) {
            const std::int32_t t = 125 + r - p;
            std::int32_t amount = 0;
            // The phase shifts the beat by part of a sample. For samples 8 and 16, phase 0 gives
            // 12 and phase 3 gives 10, both read at the 8; phase 1 read at the 16 gives 14.
            switch (phase) {
                case 0:
                case 4:
                    if (!inSamples(t) || !inSamples(t + 1)) continue;
                    amount = (ref[t] + ref[t + 1]) >> 1;
                    break;
                case 1:
                    if (!inSamples(t) || !inSamples(t - 1)) continue;
                    amount = (3 * ref[t] + ref[t - 1]) >> 2;
                    break;
                case 3:
                    if (!inSamples(t) || !inSamples(t + 1)) continue;
                    amount = (3 * ref[t] + ref[t + 1]) >> 2;
                    break;
                default:
                    if (!inSamples(t)) continue;
                    amount = ref[t];
                    break;
            }
            add(r, amount);
        }
        // If the beat before leaves no room, end may lie before start; both borders then fall on
        // the same row.
        const std::int32_t fadeEnd = std::max(start, end);
        const std::int32_t t = 125 + fadeEnd - 1 - p;
        if (inSamples(t)) {
            const std::int32_t h = ref[t] / 4;
            add(fadeEnd - 1, -h);
            add(fadeEnd, h);
        }
        // The next beat's window begins no earlier than here, so two beats are not added in full
        // to the same row.
        b = end;
    }
}

std::int32_t decodeWaveStreams(const ecgplug::CodedStreams& streams, const ecgplug::BeatEntry* beatTable,
                               RowMatrix& rhythm, ecgplug::ReferenceBuffer& reference) {
    const std::int32_t halfRate = streams.halfRateRows;
    // Full rate needs twice the half-rate rows; the refusal comes before anything is written.
    if (rhythm.capacity < 2 * halfRate) return -1;
    rhythm.rowCount = streams.halfRateRows;
    std::int32_t r = halfRate;
    std::int16_t* rows = rhythm.rows;

    decodeReferenceStream(streams.referenceStream, reference.samples);
    for (int lead = 0; lead < 8; ++lead) {
        decodeLeadStream(streams.leadStreams[lead], rows, lead, r);
        reinsertReferenceBeat(beatTable, reference.samples, rows, lead, r);
    }
    reference.byteCount = 4802;

    // Up-sample the rhythm through a copy in the upper half of the rows.
    for (std::int32_t row = 0; row < r; ++row)
        for (int c = 1; c <= 8; ++c) rows[kWorkingCells * (r + row) + c] = rows[kWorkingCells * row + c];
    for (int c = 1; c <= 8; ++c) {
        std::vector<std::int16_t> x(static_cast<std::size_t>(r));
        for (std::int32_t row = 0; row < r; ++row) x[static_cast<std::size_t>(row)] = rows[kWorkingCells * (r + row) + c];
        const std::vector<std::int16_t> y = r > 0 ? interpolate(x, 64) : std::vector<std::int16_t>{};
        for (std::size_t row = 0; row < y.size(); ++row) rows[kWorkingCells * row + static_cast<std::size_t>(c)] = y[row];
    }
    r *= 2;

    // Reference beats to full rate.
    {
        // Copied first, because beat 0 at full rate covers samples 0 to 599 and would overwrite
        // the source of beat 1.
        const std::vector<std::int16_t> halfRateBeats(reference.samples, reference.samples + 2400);
        reference.byteCount = 9602;
        for (int k = 0; k < 8; ++k) {
            const std::vector<std::int16_t> x(halfRateBeats.begin() + 300 * k, halfRateBeats.begin() + 300 * (k + 1));
            const std::vector<std::int16_t> y = interpolate(x, 128);
            std::copy(y.begin(), y.end(), reference.samples + 600 * k);
        }
    }
    rhythm.rowCount = static_cast<std::uint16_t>(r);

    // 13-cell working rows to 16-cell output rows, from the last row down.
    for (std::int32_t row = r - 1; row >= 0; --row) {
        for (int c = 12; c <= 15; ++c) rows[16 * row + c] = 0;
        // Columns go from 8 down because in row 0 source and target overlap: cell 4 must be read
        // as a source before column 1 lands on it.
        for (int c = 8; c >= 1; --c) rows[16 * row + c + 3] = rows[kWorkingCells * row + c];
    }
    // Cleared only after the move, since these cells can still hold lead values: cells 17 to 19
    // are working cells 4 to 6 of row 1.
    for (std::int32_t row = 0; row < r; ++row)
        for (int c = 1; c <= 3; ++c) rows[16 * row + c] = 0;
    reference.byteCount = 14402;
    return 0;
}

void deriveRhythmLeads(std::int16_t* outputRows, std::int32_t rowCount) {
    for (std::int32_t row = 0; row < rowCount; ++row) {
        std::int16_t* cells = outputRows + 16 * row;
        const std::int32_t leadI = cells[4], leadII = cells[5];
        cells[12] = static_cast<std::int16_t>(leadII - leadI);
        cells[13] = static_cast<std::int16_t>((-(leadI + leadII)) >> 1);
        cells[14] = static_cast<std::int16_t>(leadI - static_cast<std::int16_t>(leadII >> 1));
        cells[15] = static_cast<std::int16_t>(leadII - static_cast<std::int16_t>(leadI >> 1));
    }
}

void removeRhythmMeans(std::int16_t* outputRows, std::int32_t rowCount) {
    if (rowCount == 0) return;
    std::int16_t means[16] = {};
    for (int c = 4; c <= 15; ++c) {
        // 32 bits are enough for 65535 rows of any 16-bit values. The mean truncates toward zero:
        // -7 over 2 rows gives -3.
        std::int32_t sum = 0;
        for (std::int32_t row = 0; row < rowCount; ++row) sum += outputRows[16 * row + c];
        means[c] = static_cast<std::int16_t>(sum / rowCount);
    }
    for (std::int32_t row = 0; row < rowCount; ++row)
        for (int c = 4; c <= 15; ++c)
            outputRows[16 * row + c] = static_cast<std::int16_t>(outputRows[16 * row + c] - means[c]);
}

}  // namespace ecgtest::plain
