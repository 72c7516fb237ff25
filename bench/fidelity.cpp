// Fidelity of the waveform encoder on real recordings: each 12-lead CSV (500 Hz,
// 10 s, integer microvolts) is encoded, written as a record of both layouts,
// decoded through item 3836 as a host would, and compared with the CSV.
//
//   ecgplug_fidelity DATA_DIR [NAME ...]     (default names: the five 500 Hz recordings)
//
// Per lead: PRD (percent RMS difference of the mean-removed signals), the
// largest difference in microvolts, the PRD of both signals low-passed at 40 Hz
// (the diagnostic band), and the share of the input above 62.5 Hz, which the
// quarter-rate rhythm cannot hold (only what repeats from beat to beat travels
// with the reference beats). Per record: its size against 16-bit raw storage of
// the eight stored leads. The last line sums it up.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "ecgplug.h"
#include "writer/ecg_csv.h"
#include "writer/record_writer.h"
#include "writer/scale.h"
#include "writer/wave_encoder.h"

namespace {

using namespace ecgplug::writer;

const char* const kDefaultNames[] = {"HR06004", "E07512", "E07502", "JS20004", "JS20007"};
const char* const kLeadNames[kStoredLeadCount] = {"I", "II", "V1", "V2", "V3", "V4", "V5", "V6"};
constexpr int kRawBytes = kStoredLeadCount * kFullRateSamples * 2;
constexpr int kTaps = 201;

// A windowed-sinc low-pass at `hz` (Hamming window), applied with the ends held.
std::vector<double> lowPass(const std::vector<double>& x, double hz) {
    std::vector<double> taps(kTaps);
    const int half = kTaps / 2;
    double sum = 0.0;
    for (int i = 0; i < kTaps; ++i) {
        const double k = i - half;
        const double ideal = k == 0 ? 2.0 * hz / kSampleRate
                                    : std::sin(2.0 * std::numbers::pi * hz * k / kSampleRate) / (std::numbers::pi * k);
        taps[static_cast<std::size_t>(i)] = ideal * (0.54 + 0.46 * std::cos(std::numbers::pi * k / half));
        sum += taps[static_cast<std::size_t>(i)];
    }
    std::vector<double> y(x.size());
    const int n = static_cast<int>(x.size());
    for (int i = 0; i < n; ++i) {
        double acc = 0.0;
        for (int j = 0; j < kTaps; ++j) acc += taps[static_cast<std::size_t>(j)] * x[static_cast<std::size_t>(std::clamp(i + j - half, 0, n - 1))];
        y[static_cast<std::size_t>(i)] = acc / sum;
    }
    return y;
}

std::vector<double> centred(std::vector<double> x) {
    double mean = 0.0;
    for (double v : x) mean += v;
    mean /= static_cast<double>(x.size());
    for (double& v : x) v -= mean;
    return x;
}

double energy(const std::vector<double>& x) {
    double sum = 0.0;
    for (double v : x) sum += v * v;
    return sum;
}

double prd(const std::vector<double>& x, const std::vector<double>& y) {
    double error = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) error += (x[i] - y[i]) * (x[i] - y[i]);
    return 100.0 * std::sqrt(error / energy(x));
}

bool readFile(const std::string& path, std::string& text) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    std::stringstream buffer;
    buffer << file.rdbuf();
    text = buffer.str();
    return true;
}

// Decodes a record through item 3836 in a host's RecordContext; false on failure.
bool decodeRecord(const std::vector<std::uint8_t>& record, std::vector<std::uint8_t>& waveBlock) {
    if (record.empty()) return false;
    std::vector<std::uint8_t> host(ECGPLUG_CTX_RECORD_OFFSET + record.size() + ECGPLUG_RECORD_GROWTH, 0);
    std::uint8_t* base = host.data();
    if (base == nullptr) return false;
    std::memcpy(base + ECGPLUG_CTX_RECORD_OFFSET, record.data(), record.size());
    const auto length = static_cast<std::int32_t>(record.size());
    std::memcpy(base + ECGPLUG_CTX_RECORD_LENGTH_OFFSET, &length, sizeof length);
    waveBlock.assign(ECGPLUG_WAVEBLOCK_SIZE, 0);
    void* block = waveBlock.data();
    std::memcpy(base + ECGPLUG_CTX_WAVEBLOCK_OFFSET, &block, sizeof block);
    auto* ctx = reinterpret_cast<RecordContext*>(base);
    return efGetData(ctx, ECGPLUG_ITEM_DECODE, 0, block, ECGPLUG_WAVEBLOCK_SIZE) == ECGPLUG_WAVEBLOCK_SIZE;
}

std::vector<std::uint8_t> writeLayout(ecgplug::RecordLayout layout, const WaveSection& section) {
    RecordContents contents{};
    contents.layout = layout;
    contents.section = &section;
    std::vector<std::uint8_t> record(static_cast<std::size_t>(writeRecord(contents, nullptr, 0).length));
    if (writeRecord(contents, record.data(), static_cast<std::int32_t>(record.size())).error != WriterError::None)
        record.clear();
    return record;
}

struct Totals {
    double prdSum = 0.0;
    int leads = 0;
    double worst = 0.0;
    std::string worstWhere;
    double bandSum = 0.0;
    double perLead[kStoredLeadCount] = {};
    int perLeadCount[kStoredLeadCount] = {};
    long recordBytes = 0;
    long rawBytes = 0;
};

bool measure(const std::string& directory, const std::string& name, Totals& totals) {
    std::string text;
    if (!readFile(directory + "/" + name + ".csv", text)) {
        std::printf("%s: no file %s.csv in %s\n", name.c_str(), name.c_str(), directory.c_str());
        return false;
    }
    auto leads = std::make_unique<StoredLeads>();
    const CsvResult csv = parseEcgCsv(text.data(), text.size(), *leads);
    if (csv.error != WriterError::None) {
        std::printf("%s: not a 12-lead CSV of 5000 rows (line %d)\n", name.c_str(), csv.line);
        return false;
    }
    auto encoded = std::make_unique<EncodedWaveforms>();
    if (WriterError e = encodeWaveforms(*leads, EncoderOptions{}, *encoded); e != WriterError::None) {
        std::printf("%s: %s\n", name.c_str(), describeError(e));
        return false;
    }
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
    const bool same = std::equal(block.begin(), block.begin() + ECGPLUG_WAVEBLOCK_USED, extendedBlock.begin());
    std::printf("%s: %d beats (%d re-inserted), record %zu bytes Compact, %zu Extended, %.1f:1%s\n", name.c_str(),
                encoded->beatCount, encoded->dominantBeats, compact.size(), extended.size(),
                double{kRawBytes} / static_cast<double>(compact.size()), same ? "" : "  LAYOUTS DECODE DIFFERENTLY");
    std::printf("  lead   PRD %%   max uV   PRD<40Hz %%   input >62.5Hz %%\n");
    totals.recordBytes += static_cast<long>(compact.size());
    totals.rawBytes += kRawBytes;
    for (int lead = 0; lead < kStoredLeadCount; ++lead) {
        std::vector<double> x(leads->microvolts[lead], leads->microvolts[lead] + kFullRateSamples);
        std::vector<double> y(kFullRateSamples);
        for (int n = 0; n < kFullRateSamples; ++n) {
            std::int16_t sample;
            std::memcpy(&sample, block.data() + ECGPLUG_WAVE_RHYTHM_OFFSET + 2 * (lead * kFullRateSamples + n), 2);
            y[static_cast<std::size_t>(n)] = sample * kRhythmMicrovoltsPerUnit;
        }
        x = centred(x);
        y = centred(y);
        double largest = 0.0;
        for (int n = 0; n < kFullRateSamples; ++n)
            largest = std::max(largest, std::abs(x[static_cast<std::size_t>(n)] - y[static_cast<std::size_t>(n)]));
        if (energy(x) == 0.0) {
            std::printf("  %-4s   flat input (not counted), max %.1f uV\n", kLeadNames[lead], largest);
            continue;
        }
        const double p = prd(x, y);
        const double band = prd(lowPass(x, 40.0), lowPass(y, 40.0));
        const std::vector<double> below = lowPass(x, 62.5);
        double above = 0.0;
        for (int n = 0; n < kFullRateSamples; ++n)
            above += (x[static_cast<std::size_t>(n)] - below[static_cast<std::size_t>(n)]) *
                     (x[static_cast<std::size_t>(n)] - below[static_cast<std::size_t>(n)]);
        std::printf("  %-4s %7.2f %8.1f %12.2f %15.2f\n", kLeadNames[lead], p, largest, band,
                    100.0 * std::sqrt(above / energy(x)));
        totals.prdSum += p;
        totals.bandSum += band;
        ++totals.leads;
        totals.perLead[lead] += p;
        ++totals.perLeadCount[lead];
        if (p > totals.worst) {
            totals.worst = p;
            totals.worstWhere = name + " " + kLeadNames[lead];
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s DATA_DIR [NAME ...]\n", argv[0]);
        return 2;
    }
    const std::string directory = argv[1];
    std::vector<std::string> names;
    for (int i = 2; i < argc; ++i) names.emplace_back(argv[i]);
    if (names.empty()) names.assign(std::begin(kDefaultNames), std::end(kDefaultNames));

    Totals totals;
    int missing = 0;
    for (const std::string& name : names)
        if (!measure(directory, name, totals)) ++missing;
    if (totals.leads == 0) {
        std::printf("fidelity: no recording measured\n");
        return 1;
    }
    std::printf("mean PRD per lead over the recordings:");
    double worstLeadMean = 0.0;
    for (int lead = 0; lead < kStoredLeadCount; ++lead) {
        if (totals.perLeadCount[lead] == 0) continue;
        const double mean = totals.perLead[lead] / totals.perLeadCount[lead];
        worstLeadMean = std::max(worstLeadMean, mean);
        std::printf(" %s %.2f", kLeadNames[lead], mean);
    }
    std::printf("\nhighest lead mean %.2f %%; mean PRD below 40 Hz %.2f %%; worst lead %s\n", worstLeadMean,
                totals.bandSum / totals.leads, totals.worstWhere.c_str());
    std::printf("fidelity: mean PRD %.2f %%, worst lead %.2f %%, compression %.1f:1\n", totals.prdSum / totals.leads,
                totals.worst, static_cast<double>(totals.rawBytes) / static_cast<double>(totals.recordBytes));
    return missing == 0 ? 0 : 1;
}
