// Fidelity of the waveform encoder on real recordings: each 12-lead CSV (500 Hz,
// 10 s, microvolts) is encoded, written as a record of both layouts, decoded
// through item 3836 as a host would, and compared with the CSV, all twelve leads
// (the limb leads as the decoder derives them against the CSV's own columns).
//
//   ecgplug_fidelity DATA_DIR [--quality N] [--effort N] [--ceiling] [NAME ...]
//       (default names: every NAME.csv in DATA_DIR with 5000 rows)
//
// --ceiling adds per lead what the rhythm path can reach at best on top of the
// record's reference beats (fidelity_ceiling.h): its full-band and 0.5-40 Hz
// PRDN, the full-band PRDN with every lead fitted alone, and the encoder's
// distance from it split into three bands (below 40, 40 to 62.5, above 62.5 Hz,
// each as the PRDN that part alone would give); then the full-band PRDN with the
// reference beats free as well, at the record's beat table. The summary adds the
// same means and the error of the ceiling and of the bound by band.
//
// Figures (fidelity_figures.h): per lead the PRDN over the full band, the
// 0.5-40 Hz PRDN and the format's bound; per recording the record's size and
// its compression, 120,000 bytes (twelve leads of 5000 16-bit samples) to the
// Compact record. The last line sums up over every lead of every recording;
// compression there is the bytes of all of them against all of their records.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ecgplug.h"
#include "fidelity_ceiling.h"
#include "fidelity_figures.h"
#include "writer/ecg_csv.h"
#include "writer/record_writer.h"
#include "writer/scale.h"
#include "writer/wave_encoder.h"

namespace {

using namespace ecgplug::writer;
using fidelity::Lead;

// The CSV's column order and the WaveBlock's lead for each.
const char* const kLeadNames[12] = {"I", "II", "III", "aVR", "aVL", "aVF", "V1", "V2", "V3", "V4", "V5", "V6"};
// Indexed by the same k as kLeadNames, so the two arrays must keep one order. The WaveBlock holds
// I, II and V1 to V6 first and the other four limb leads after them: III (k = 2) is read from
// block lead 8, V1 (k = 6) from block lead 2.
const int kBlockLead[12] = {0, 1, 8, 9, 10, 11, 2, 3, 4, 5, 6, 7};
constexpr double kRawBytes = 12.0 * kFullRateSamples * 2.0;

// Reads in binary mode, so the bytes arrive as stored and a CR before a line end is left for the
// parser to strip. On failure `text` keeps what it held.
bool readFile(const std::string& path, std::string& text) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    std::stringstream buffer;
    buffer << file.rdbuf();
    text = buffer.str();
    return true;
}

// The twelve columns by name; false unless all are there with 5000 rows.
bool twelveLeads(const std::string& text, std::vector<Lead>& leads) {
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line)) return false;
    std::vector<std::string> header;
    std::stringstream names(line);
    for (std::string name; std::getline(names, name, ',');) {
        while (!name.empty() && (name.back() == '\r' || name.back() == ' ')) name.pop_back();
        header.push_back(name);
    }
    // Position of each lead in the header, so the file may order its columns freely and carry
    // others beside the twelve. A name that occurs twice resolves to its first column.
    int column[12];
    for (int k = 0; k < 12; ++k) {
        const auto at = std::find(header.begin(), header.end(), kLeadNames[k]);
        if (at == header.end()) return false;
        column[k] = static_cast<int>(at - header.begin());
    }
    leads.assign(12, Lead{});
    std::vector<double> row;
    while (std::getline(in, line)) {
        if (line.empty() || line == "\r") continue;
        row.clear();
        std::stringstream cells(line);
        for (std::string cell; std::getline(cells, cell, ',');) row.push_back(std::atof(cell.c_str()));
        // A row must have as many cells as the header, which also keeps every column[k] inside the
        // row.
        if (row.size() != header.size()) return false;
        for (std::size_t k = 0; k < 12; ++k) leads[k].push_back(row[static_cast<std::size_t>(column[k])]);
    }
    // One lead's length stands for all, because each accepted row adds one sample to every lead.
    return leads[0].size() == kFullRateSamples;
}

// Decodes a record through item 3836 in a host's RecordContext; false on failure.
bool decodeRecord(const std::vector<std::uint8_t>& record, std::vector<std::uint8_t>& waveBlock) {
    // An empty record is how writeLayout reports that writing failed, so that failure passes
    // through here as a failed decode.
    if (record.empty()) return false;
    // The context and the record share one zeroed allocation: the context's fields at their byte
    // offsets, the record at ECGPLUG_CTX_RECORD_OFFSET, then ECGPLUG_RECORD_GROWTH spare bytes
    // after it.
    std::vector<std::uint8_t> host(ECGPLUG_CTX_RECORD_OFFSET + record.size() + ECGPLUG_RECORD_GROWTH, 0);
    std::uint8_t* base = host.data();
    std::memcpy(base + ECGPLUG_CTX_RECORD_OFFSET, record.data(), record.size());
    const auto length = static_cast<std::int32_t>(record.size());
    std::memcpy(base + ECGPLUG_CTX_RECORD_LENGTH_OFFSET, &length, sizeof length);
    waveBlock.assign(ECGPLUG_WAVEBLOCK_SIZE, 0);
    void* block = waveBlock.data();
    // Copies the pointer itself into the context, not the block it points to. The block must
    // therefore have its full size before this and must not be resized until the call returns.
    std::memcpy(base + ECGPLUG_CTX_WAVEBLOCK_OFFSET, &block, sizeof block);
    auto* ctx = reinterpret_cast<RecordContext*>(base);
    return efGetData(ctx, ECGPLUG_ITEM_DECODE, 0, block, ECGPLUG_WAVEBLOCK_SIZE) == ECGPLUG_WAVEBLOCK_SIZE;
}

// Writes the section as one record of the given layout, in two passes: the call without a buffer
// yields the length to allocate, the second fills it. An error in the second pass gives an empty
// vector, which callers must take as failure.
std::vector<std::uint8_t> writeLayout(ecgplug::RecordLayout layout, const WaveSection& section) {
    RecordContents contents{};
    contents.layout = layout;
    contents.section = &section;
    std::vector<std::uint8_t> record(static_cast<std::size_t>(writeRecord(contents, nullptr, 0).length));
    if (writeRecord(contents, record.data(), static_cast<std::int32_t>(record.size())).error != WriterError::None)
        record.clear();
    return record;
}

// Running sums that measure fills and main turns into means. The percentages are summed once per
// counted lead and divided by `leads`; bytes and encoding time are summed once per recording.
struct Totals {
    double full = 0.0;
    double bound = 0.0;
    double band = 0.0;
    int leads = 0;
    // The largest 0.5-40 Hz PRDN of a single lead, not the largest full-band one; worstWhere names
    // its recording and lead.
    double worst = 0.0;
    std::string worstWhere;
    double recordBytes = 0.0;
    int records = 0;
    double encodeSeconds = 0.0;
    double slowestSeconds = 0.0;
    std::string slowestWhere;
    // With --ceiling.
    double ceiling = 0.0;
    double ceilingBand = 0.0;
    // Taken from the ceiling's 0.5-40 Hz PRDN, like `worst`, while `ceiling` sums full-band
    // figures.
    double ceilingWorst = 0.0;
    double alone = 0.0;
    // The three arrays share one index: 0 is below 40 Hz, 1 is 40 to 62.5 Hz, 2 is above 62.5 Hz.
    double overCeiling[3] = {};
    double ceilingError[3] = {};
    double boundError[3] = {};
    // Summed only over limb leads that have a floor, so its divisor is limbLeads and not `leads`.
    double bandFloor = 0.0;
    double bandFloorWorst = 0.0;
    int limbLeads = 0;
    double freeBeats = 0.0;
};

// Sum of squares about the mean, so a constant offset counts for nothing, as in the PRDN. For {1,
// 3} the mean is 2 and the result 2. `x` must not be empty.
double energyOf(const Lead& x) {
    double mean = 0.0;
    for (double v : x) mean += v;
    mean /= static_cast<double>(x.size());
    double sum = 0.0;
    for (double v : x) sum += (v - mean) * (v - mean);
    return sum;
}

// 100 sqrt(|d|^2 / |x|^2) for each of d's three bands.
void bandShares(const Lead& x, const Lead& d, double* shares) {
    // Each band of d is set against the energy of the whole of x, not of x in that band, so the
    // shares are on the PRDN's scale. With an energy of 10000 in x and 25 in a part, the share is
    // 100 * sqrt(0.0025) = 5 %. A flat x would divide by zero; measure skips such leads before it
    // calls this.
    Lead parts[3];
    fidelity::splitBands(d, parts[0], parts[1], parts[2]);
    const double energy = energyOf(x);
    for (int b = 0; b < 3; ++b) shares[b] = 100.0 * std::sqrt(energyOf(parts[b]) / energy);
}

// Sample by sample a - b; `b` must be at least as long as `a`.
Lead minus(const Lead& a, const Lead& b) {
    Lead out(a.size());
    for (std::size_t n = 0; n < a.size(); ++n) out[n] = a[n] - b[n];
    return out;
}

// The decoded leads of `block` in the CSV's order, in microvolts.
std::vector<Lead> decodedLeads(const std::vector<std::uint8_t>& block) {
    std::vector<Lead> leads(12, Lead(kFullRateSamples));
    for (std::size_t k = 0; k < 12; ++k)
        for (int n = 0; n < kFullRateSamples; ++n) {
            std::int16_t sample;
            // Leads lie one after another, two bytes a sample. For V1 (block lead 2) and n = 10
            // the sample is 2 * (2 * 5000 + 10) = 20020 bytes past the rhythm offset.
            std::memcpy(&sample, block.data() + ECGPLUG_WAVE_RHYTHM_OFFSET + 2 * (kBlockLead[k] * kFullRateSamples + n), 2);
            leads[k][static_cast<std::size_t>(n)] = sample * kRhythmMicrovoltsPerUnit;
        }
    return leads;
}

// What the record's reference beats alone decode to: its lead streams emptied.
bool referenceOnly(const EncodedWaveforms& encoded, std::vector<Lead>& leads) {
    // Works on a copy, because the caller still needs the encoder's result with its streams
    // intact. The reference beats and the beat table go into the record unchanged, so what decodes
    // is the re-inserted beats alone.
    auto copy = std::make_unique<EncodedWaveforms>(encoded);
    for (auto& stream : copy->leadStreams) {
        stream[0] = 0;
        stream[1] = 2;
    }
    auto section = std::make_unique<WaveSection>();
    useEncodedWaveforms(*copy, *section);
    std::vector<std::uint8_t> block;
    if (!decodeRecord(writeLayout(ecgplug::RecordLayout::Compact, *section), block)) return false;
    leads = decodedLeads(block);
    return true;
}

// Takes one recording from CSV through encoder, writer and decoder to its printed figures. Every
// step that can fail comes before the first change to `totals`, so a recording that returns false
// leaves no partial sums behind; main only counts it as missing.
bool measure(const std::string& directory, const std::string& name, int quality, int effort, bool ceiling,
             Totals& totals) {
    std::string text;
    std::vector<Lead> x;
    // The CSV is read twice over: `x` holds all twelve columns as the yardstick for every figure,
    // while parseEcgCsv fills the stored leads the encoder works from. The limb leads are thus
    // judged against the file's own columns.
    if (!readFile(directory + "/" + name + ".csv", text) || !twelveLeads(text, x)) {
        std::printf("%s: no 12-lead CSV of 5000 rows\n", name.c_str());
        return false;
    }
    auto leads = std::make_unique<StoredLeads>();
    if (parseEcgCsv(text.data(), text.size(), *leads).error != WriterError::None) {
        std::printf("%s: the encoder does not read the CSV\n", name.c_str());
        return false;
    }
    auto encoded = std::make_unique<EncodedWaveforms>();
    EncoderOptions options{};
    options.quality = quality;
    // A negative effort means none was given; main passes -1 unless --effort is present. An
    // explicit 0 counts as given.
    options.effortGiven = effort >= 0;
    options.effort = effort;
    // The clock runs over encodeWaveforms alone; reading, parsing and writing the records are
    // outside it.
    const auto started = std::chrono::steady_clock::now();
    if (WriterError e = encodeWaveforms(*leads, options, *encoded); e != WriterError::None) {
        std::printf("%s: %s\n", name.c_str(), describeError(e));
        return false;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    auto section = std::make_unique<WaveSection>();
    useEncodedWaveforms(*encoded, *section);
    const auto compact = writeLayout(ecgplug::RecordLayout::Compact, *section);
    const auto extended = writeLayout(ecgplug::RecordLayout::Extended, *section);
    std::vector<std::uint8_t> block;
    std::vector<std::uint8_t> extendedBlock;
    if (compact.empty() || !decodeRecord(compact, block) || !decodeRecord(extended, extendedBlock)) {
        std::printf("%s: the record does not decode\n", name.c_str());
        return false;
    }
    // Both layouts carry the same section, so their decoded blocks should agree over the used
    // bytes. A difference is flagged on the recording's line but does not make the measurement
    // fail; the figures below come from the Compact record.
    const bool same = std::equal(block.begin(), block.begin() + ECGPLUG_WAVEBLOCK_USED, extendedBlock.begin());
    const std::vector<Lead> bound = fidelity::boundSignals(x);
    std::printf("%s: %d beats (%d re-inserted), record %zu bytes, %.1f:1, encoded in %.3f s%s\n", name.c_str(),
                encoded->beatCount, encoded->dominantBeats, compact.size(),
                kRawBytes / static_cast<double>(compact.size()), seconds,
                same ? "" : "  LAYOUTS DECODE DIFFERENTLY");
    // These stay empty without --ceiling, so each later use must sit behind the same flag.
    fidelity::Ceiling best;
    fidelity::Ceiling free;
    std::vector<Lead> reference;
    if (ceiling) {
        if (!referenceOnly(*encoded, reference)) {
            std::printf("%s: the reference beats alone do not decode\n", name.c_str());
            return false;
        }
        // The first ceiling builds on the encoder's own reference beats as decoded; formatCeiling
        // below gets only the positions and types of the beats and fits reference beats of its
        // own.
        best = fidelity::rhythmCeiling(x, reference);
        std::vector<fidelity::TableEntry> entries;
        for (int i = 0; i < encoded->beatCount; ++i) entries.push_back({encoded->beats[i].position, encoded->beats[i].type});
        free = fidelity::formatCeiling(x, entries);
    }
    std::printf("  lead   PRDN %%  bound %%  0.5-40 Hz %%%s\n",
                ceiling ? "  ceiling %  its 0.5-40 %  alone %  over ceiling <40 40-62.5 >62.5  free beats %" : "");
    // Nothing from here on returns false, so the recording counts in full, even if some of its
    // leads turn out flat.
    totals.recordBytes += static_cast<double>(compact.size());
    ++totals.records;
    totals.encodeSeconds += seconds;
    if (seconds > totals.slowestSeconds) {
        totals.slowestSeconds = seconds;
        totals.slowestWhere = name;
    }
    const std::vector<Lead> decoded = decodedLeads(block);
    for (std::size_t k = 0; k < 12; ++k) {
        const Lead& y = decoded[k];
        const double full = fidelity::prdn(x[k], y);
        // A negative PRDN marks a constant input lead. Leaving here keeps it out of every sum and
        // out of totals.leads, and keeps its zero energy away from the division in bandShares.
        if (full < 0.0) {
            std::printf("  %-4s   flat input (not counted)\n", kLeadNames[k]);
            continue;
        }
        const double limit = fidelity::prdn(x[k], bound[k]);
        const double band = fidelity::bandPrdn(x[k], y);
        std::printf("  %-4s %7.2f %8.2f %11.2f", kLeadNames[k], full, limit, band);
        if (ceiling) {
            const double top = fidelity::prdn(x[k], best.signal[k]);
            const double topBand = fidelity::bandPrdn(x[k], best.signal[k]);
            const double alone = fidelity::prdn(x[k], best.alone[k]);
            double over[3];
            double ceilingError[3];
            double boundError[3];
            // Three differences split into bands, all relative to the same x[k]: decoded against
            // ceiling, input against ceiling, input against bound. The first is what the encoder
            // loses to the best fit, the other two what even those signals miss.
            bandShares(x[k], minus(y, best.signal[k]), over);
            bandShares(x[k], minus(x[k], best.signal[k]), ceilingError);
            bandShares(x[k], minus(x[k], bound[k]), boundError);
            const double freeBeats = fidelity::prdn(x[k], free.signal[k]);
            std::printf(" %10.2f %13.2f %8.2f %8.2f %8.2f %6.2f %13.2f", top, topBand, alone, over[0], over[1], over[2],
                        freeBeats);
            totals.freeBeats += freeBeats;
            totals.ceiling += top;
            totals.ceilingBand += topBand;
            totals.ceilingWorst = std::max(totals.ceilingWorst, topBand);
            totals.alone += alone;
            for (int b = 0; b < 3; ++b) {
                totals.overCeiling[b] += over[b];
                totals.ceilingError[b] += ceilingError[b];
                totals.boundError[b] += boundError[b];
            }
            // bandFloor has entries for the six limb leads only, so the test on k must come first;
            // -1 there marks a flat lead.
            if (k < 6 && best.bandFloor[k] >= 0.0) {
                std::printf("  band floor %.2f", best.bandFloor[k]);
                totals.bandFloor += best.bandFloor[k];
                totals.bandFloorWorst = std::max(totals.bandFloorWorst, best.bandFloor[k]);
                ++totals.limbLeads;
            }
        }
        std::printf("\n");
        totals.full += full;
        totals.bound += limit;
        totals.band += band;
        ++totals.leads;
        if (band > totals.worst) {
            totals.worst = band;
            totals.worstWhere = name + " " + kLeadNames[k];
        }
    }
    return true;
}

// Lists what can be measured by reading each .csv file in full and applying the same check as
// measure. A directory that cannot be opened gives an empty list, which main reports as no
// recording measured.
std::vector<std::string> recordingsIn(const std::string& directory) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
        if (entry.path().extension() != ".csv") continue;
        std::string text;
        std::vector<Lead> leads;
        // The stem drops the extension, since measure appends it again: HR06004.csv is listed as
        // HR06004.
        if (readFile(entry.path().string(), text) && twelveLeads(text, leads)) names.push_back(entry.path().stem().string());
    }
    // Directory iteration has no set order; sorting keeps the report's order the same from run to
    // run.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

// Exit status: 2 for a missing directory argument, 1 when no lead was measured or at least one
// recording failed, 0 otherwise.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s DATA_DIR [--quality N] [--effort N] [--ceiling] [NAME ...]\n", argv[0]);
        return 2;
    }
    const std::string directory = argv[1];
    int quality = 0;
    int effort = -1;  // the encoder's default
    bool ceiling = false;
    std::vector<std::string> names;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quality") == 0 && i + 1 < argc) {
            // The ++i consumes the value, so the loop does not take it for a recording's name.
            quality = std::atoi(argv[++i]);
            continue;
        }
        if (std::strcmp(argv[i], "--effort") == 0 && i + 1 < argc) {
            effort = std::atoi(argv[++i]);
            continue;
        }
        if (std::strcmp(argv[i], "--ceiling") == 0) {
            ceiling = true;
            continue;
        }
        names.emplace_back(argv[i]);
    }
    // Names from the directory have already passed the twelve-lead check. Names given by hand have
    // not, so a wrong one fails in measure and counts as missing.
    if (names.empty()) names = recordingsIn(directory);

    Totals totals;
    int missing = 0;
    for (const std::string& name : names)
        if (!measure(directory, name, quality, effort, ceiling, totals)) ++missing;
    // Guards the divisions below: a counted lead implies a counted recording, so `records` and
    // recordBytes are not zero either.
    if (totals.leads == 0) {
        std::printf("fidelity: no recording measured\n");
        return 1;
    }
    const double full = totals.full / totals.leads;
    const double bound = totals.bound / totals.leads;
    std::printf("%d recordings, %d leads; worst 0.5-40 Hz lead %s; encode %.3f s per recording on average, "
                "slowest %.3f s (%s)\n",
                totals.records, totals.leads, totals.worstWhere.c_str(), totals.encodeSeconds / totals.records,
                totals.slowestSeconds, totals.slowestWhere.c_str());
    // The ratio is that of the two means, not a mean of each lead's ratio. Compression likewise
    // pools the bytes: records of 4000 and 12,000 bytes give 240,000 / 16,000 = 15:1, not the 20:1
    // that averaging 30:1 and 10:1 would.
    std::printf("fidelity: full PRDN mean %.3f %% (bound %.2f %%, ratio %.3f), 0.5-40 Hz PRDN mean %.3f %%, "
                "worst lead %.3f %%, compression %.2f:1\n",
                full, bound, full / bound, totals.band / totals.leads, totals.worst,
                kRawBytes * totals.records / totals.recordBytes);
    if (ceiling) {
        const double n = totals.leads;
        // Both sums run over the same leads, so the count cancels and the ratio needs no division
        // by n.
        std::printf("ceiling: full PRDN mean %.2f %% (ratio %.3f to the bound), its 0.5-40 Hz PRDN mean %.2f %% "
                    "(worst %.2f %%); every lead fitted alone %.2f %%\n",
                    totals.ceiling / n, totals.ceiling / totals.bound, totals.ceilingBand / n, totals.ceilingWorst,
                    totals.alone / n);
        std::printf("ceiling with the reference beats free as well (real-valued, at the record's beats): full PRDN "
                    "mean %.2f %% (ratio %.3f to the bound)\n",
                    totals.freeBeats / n, totals.freeBeats / totals.bound);
        // limbLeads can be zero although leads were measured, when only chest leads were not flat;
        // the mean is then printed as 0.
        std::printf("ceiling: limb leads' inconsistency leaves 0.5-40 Hz PRDN mean %.2f %% over the limb leads, "
                    "worst %.2f %%\n",
                    totals.limbLeads > 0 ? totals.bandFloor / totals.limbLeads : 0.0, totals.bandFloorWorst);
        std::printf("by band (<40, 40-62.5, >62.5 Hz, mean PRDN of that part): encoder over ceiling %.2f %.2f %.2f; "
                    "ceiling's error %.2f %.2f %.2f; bound's error %.2f %.2f %.2f\n",
                    totals.overCeiling[0] / n, totals.overCeiling[1] / n, totals.overCeiling[2] / n,
                    totals.ceilingError[0] / n, totals.ceilingError[1] / n, totals.ceilingError[2] / n,
                    totals.boundError[0] / n, totals.boundError[1] / n, totals.boundError[2] / n);
    }
    return missing == 0 ? 0 : 1;
}
