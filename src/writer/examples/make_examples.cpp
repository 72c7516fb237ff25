// Makes the sample records: each recording's 12-lead CSV (and the date from its
// WFDB header) encoded into a Compact and an Extended record, plus the digests
// of their decoded WaveBlocks that the regression test checks.
//
//   ecgplug_make_examples DATA_DIR OUT_DIR [--effort N]
//
// DATA_DIR holds NAME.csv and NAME.hea for the five 500 Hz recordings; OUT_DIR
// receives NAME-compact.rec, NAME-extended.rec and waveblock-digests.txt. The
// records are made at the encoder's default effort unless --effort says otherwise.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ecgplug.h"
#include "writer/ecg_csv.h"
#include "writer/record_writer.h"
#include "writer/wave_encoder.h"

namespace {

using namespace ecgplug::writer;

// The name ties everything together: it is the stem of the CSV, header and record files and is
// written into two of the record's text fields, so a new entry needs DATA_DIR files of exactly
// that name.
struct Recording {
    const char* name;
    const char* text;  // the variable text field: source, labels, licence
};

// Labels as the source headers give them (SNOMED CT codes with their names).
const Recording kRecordings[] = {
    {"HR06004", "PTB-XL via PhysioNet/CinC Challenge 2021 (CC BY 4.0). Dx 426783006 sinus rhythm. Male, 28."},
    {"E07512", "Georgia 12-lead ECG Challenge Database via PhysioNet/CinC Challenge 2021 (CC BY 4.0). "
               "Dx 426177001 sinus bradycardia. Male, 74."},
    {"E07502", "Georgia 12-lead ECG Challenge Database via PhysioNet/CinC Challenge 2021 (CC BY 4.0). "
               "Dx 427084000 sinus tachycardia. Male, 65."},
    {"JS20004", "Ningbo First Hospital database via PhysioNet/CinC Challenge 2021 (CC BY 4.0). Dx 284470004 "
                "premature atrial contraction, 427084000 sinus tachycardia, 55827005 left ventricular high "
                "voltage, 427172004 premature ventricular contractions. Male, 89."},
    {"JS20007", "Ningbo First Hospital database via PhysioNet/CinC Challenge 2021 (CC BY 4.0). Dx 284470004 "
                "premature atrial contraction, 426177001 sinus bradycardia, 59931005 T-wave inversion, "
                "164934002 T-wave abnormal. Female, 82."},
};

// Opened in binary so the bytes arrive unchanged. False means the file could not be opened; an
// empty file still counts as read and gives an empty string.
bool readFile(const std::string& path, std::string& text) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    std::stringstream buffer;
    buffer << file.rdbuf();
    text = buffer.str();
    return true;
}

// A stream that failed to open ignores the write and keeps its failed state, so the one test at
// the end covers both opening and writing.
bool writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file);
}

// The date and time on the header's first line ("... 04-Jun-2020 15:11:55"), as
// the date group carries them: month, day, hour, minute.
DateValue headerDate(const std::string& header) {
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Without a newline, find gives npos and substr takes the whole header as the line.
    std::istringstream line(header.substr(0, header.find('\n')));
    std::string word;
    std::vector<std::string> words;
    while (line >> word) words.push_back(word);
    // Every early return hands back this all-zero date; the numbers are parsed into locals first,
    // so a half-read date never leaks out.
    DateValue date{};
    if (words.size() < 6) return date;
    int day = 0;
    int year = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    char month[4] = {};
    // The date is word 4 and the time word 5, counted from 0. "04-Jun-2020" gives day 4, month
    // "Jun" and year 2020; %3s with its terminator just fills month[4].
    if (std::sscanf(words[4].c_str(), "%d-%3s-%d", &day, month, &year) != 3) return date;
    if (std::sscanf(words[5].c_str(), "%d:%d:%d", &hour, &minute, &second) != 3) return date;
    // The match is exact in case: "Jun" sits at index 5 and is stored as 6. A name not in the
    // table leaves the month at 0.
    for (int m = 0; m < 12; ++m)
        if (std::strcmp(month, kMonths[m]) == 0) date.parts[0] = static_cast<std::uint8_t>(m + 1);
    date.year = static_cast<std::uint16_t>(year);
    date.parts[1] = static_cast<std::uint8_t>(day);
    date.parts[2] = static_cast<std::uint8_t>(hour);
    date.parts[3] = static_cast<std::uint8_t>(minute);
    return date;
}

// Fields not set here stay zero from the value initialisation. snprintf cuts a name too long for
// its field and still terminates it.
RecordFields fieldsFor(const Recording& recording, const DateValue& date) {
    RecordFields fields{};
    std::snprintf(fields.text3001, sizeof fields.text3001, "%s", recording.name);
    std::snprintf(fields.text3470, sizeof fields.text3470, "DEIDENTIFIED %s", recording.name);
    fields.firstDate = date;
    return fields;
}

// FNV-1a, 64 bits.
std::uint64_t digest(const std::uint8_t* bytes, std::size_t count) {
    std::uint64_t hash = 14695981039346656037ull;
    for (std::size_t i = 0; i < count; ++i) {
        // The byte is mixed in before the multiplication, which is what makes this variant 1a;
        // swapping the two steps would change every stored digest. The product wraps modulo 2^64,
        // as unsigned arithmetic defines.
        hash ^= bytes[i];
        hash *= 1099511628211ull;
    }
    return hash;
}

// Decodes through item 3836 and appends the digest line of the WaveBlock: the
// twelve rhythm leads, then the reference beats.
bool digestLine(const std::string& file, const std::vector<std::uint8_t>& record, std::string& line) {
    // Stands in for the host's memory: the context's slots first, the record at its fixed offset,
    // then ECGPLUG_RECORD_GROWTH spare bytes, all zero until filled below.
    std::vector<std::uint8_t> host(ECGPLUG_CTX_RECORD_OFFSET + record.size() + ECGPLUG_RECORD_GROWTH, 0);
    std::vector<std::uint8_t> block(ECGPLUG_WAVEBLOCK_SIZE, 0);
    std::uint8_t* base = host.data();
    if (base == nullptr || record.empty()) return false;
    std::memcpy(base + ECGPLUG_CTX_RECORD_OFFSET, record.data(), record.size());
    const auto length = static_cast<std::int32_t>(record.size());
    // The length goes in as a 32-bit integer and the block's address as a plain pointer, both
    // copied byte by byte into their slots, so neither offset has to suit the type's alignment.
    std::memcpy(base + ECGPLUG_CTX_RECORD_LENGTH_OFFSET, &length, sizeof length);
    void* pointer = block.data();
    std::memcpy(base + ECGPLUG_CTX_WAVEBLOCK_OFFSET, &pointer, sizeof pointer);
    auto* ctx = reinterpret_cast<RecordContext*>(base);
    // Validity is asked first and must answer 1. The decode then has to report the full WaveBlock
    // size, so a partly filled block is never digested.
    if (efGetData(ctx, ECGPLUG_ITEM_VALIDITY, 0, nullptr, 0) != 1) return false;
    if (efGetData(ctx, ECGPLUG_ITEM_DECODE, 0, pointer, ECGPLUG_WAVEBLOCK_SIZE) != ECGPLUG_WAVEBLOCK_SIZE) return false;
    line = file;
    // Room for a space, 16 hex digits and the terminator, 18 bytes in all.
    char hex[24];
    for (int lead = 0; lead < ECGPLUG_WAVE_LEADS; ++lead) {
        // Leads lie one after another at two bytes per sample: with 5000 samples, lead 3 starts
        // 30000 bytes into the rhythm area.
        const std::size_t offset = ECGPLUG_WAVE_RHYTHM_OFFSET + 2u * ECGPLUG_WAVE_RHYTHM_SAMPLES * static_cast<std::size_t>(lead);
        std::snprintf(hex, sizeof hex, " %016llx",
                      static_cast<unsigned long long>(digest(block.data() + offset, 2 * ECGPLUG_WAVE_RHYTHM_SAMPLES)));
        line += hex;
    }
    std::snprintf(hex, sizeof hex, " %016llx",
                  static_cast<unsigned long long>(
                      digest(block.data() + ECGPLUG_WAVE_REFERENCE_OFFSET, ECGPLUG_WAVE_REFERENCE_BYTES)));
    line += hex;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // argc counts the program name, so two arguments make 3 and the option with its number makes
    // 5. Wrong usage exits with 2, a failure during the work with 1.
    const bool effortGiven = argc == 5 && std::strcmp(argv[3], "--effort") == 0;
    if (argc != 3 && !effortGiven) {
        std::fprintf(stderr, "usage: %s DATA_DIR OUT_DIR [--effort N]\n", argv[0]);
        return 2;
    }
    EncoderOptions options{};
    options.effortGiven = effortGiven;
    options.effort = effortGiven ? std::atoi(argv[4]) : 0;
    const std::string in = argv[1];
    const std::string out = argv[2];
    // Digest lines gather in memory and reach the disk only after the last record, so a run that
    // fails on the way leaves an earlier digest file as it was, though records already written
    // stay.
    std::string digests =
        "# FNV-1a 64-bit digests of each sample record's decoded WaveBlock (item 3836): the twelve rhythm\n"
        "# leads (I, II, V1 to V6, III, aVR, aVL, aVF; 5000 little-endian 16-bit samples each), then the\n"
        "# reference-beat area (14400 bytes). Written by ecgplug_make_examples; checked by the tests.\n";
    for (const Recording& recording : kRecordings) {
        std::string csv;
        std::string header;
        if (!readFile(in + "/" + recording.name + ".csv", csv) || !readFile(in + "/" + recording.name + ".hea", header)) {
            std::fprintf(stderr, "%s: CSV or header missing in %s\n", recording.name, in.c_str());
            return 1;
        }
        // Eight leads of 5000 doubles take 320000 bytes, so this and the other large structures
        // live on the heap.
        auto leads = std::make_unique<StoredLeads>();
        if (parseEcgCsv(csv.data(), csv.size(), *leads).error != WriterError::None) {
            std::fprintf(stderr, "%s: not a 12-lead CSV of 5000 rows\n", recording.name);
            return 1;
        }
        auto encoded = std::make_unique<EncodedWaveforms>();
        if (WriterError e = encodeWaveforms(*leads, options, *encoded); e != WriterError::None) {
            std::fprintf(stderr, "%s: %s\n", recording.name, describeError(e));
            return 1;
        }
        // The waveforms are encoded once per recording; both layouts carry this same section and
        // differ only in the record around it.
        auto section = std::make_unique<WaveSection>();
        useEncodedWaveforms(*encoded, *section);
        // contents.text points into this string, so it has to outlive both writeRecord calls in
        // the loop.
        const std::string text = recording.text;
        for (auto [layout, suffix] : {std::pair{ecgplug::RecordLayout::Compact, "compact"},
                                      std::pair{ecgplug::RecordLayout::Extended, "extended"}}) {
            RecordContents contents{};
            contents.layout = layout;
            contents.fields = fieldsFor(recording, headerDate(header));
            contents.text = {reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<std::int32_t>(text.size())};
            contents.section = section.get();
            // The first call has no buffer and serves only to learn the length; the second fills a
            // vector of exactly that size, and its error is the one tested.
            std::vector<std::uint8_t> record(static_cast<std::size_t>(writeRecord(contents, nullptr, 0).length));
            const WriteResult written = writeRecord(contents, record.data(), static_cast<std::int32_t>(record.size()));
            const std::string file = std::string(recording.name) + "-" + suffix + ".rec";
            std::string line;
            // The order matters: bytes are saved only if writeRecord succeeded, and decoded only
            // if they were saved. The decode runs on the bytes in memory, so a record that fails
            // it is already on disk.
            if (written.error != WriterError::None || !writeFile(out + "/" + file, record) ||
                !digestLine(file, record, line)) {
                std::fprintf(stderr, "%s: %s\n", file.c_str(),
                             written.error != WriterError::None ? describeError(written.error) : "not written or not decoded");
                return 1;
            }
            digests += line + "\n";
            std::printf("%s: %zu bytes, %d beats\n", file.c_str(), record.size(), encoded->beatCount);
        }
    }
    // Reached only when every recording has gone through in both layouts, so the file holds two
    // lines per recording, Compact before Extended.
    std::ofstream file(out + "/waveblock-digests.txt", std::ios::trunc);
    file << digests;
    return file ? 0 : 1;
}
