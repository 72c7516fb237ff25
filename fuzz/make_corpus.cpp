// Writes the seed corpus of the fuzz targets: records of both layouts (and of
// both at once, and of neither), with and without "HDR" prefixes, with full
// waveform sections, and call scripts that reach every item of every catalogue.
//   fuzz_make_corpus <folder>   writes <folder>/calls, <folder>/section, <folder>/streams
// The output depends on nothing but this program, so the committed corpus can be
// made again at any time.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <cmath>
#include <memory>

#include "call_script.h"
#include "ecgplug.h"
#include "support/item_codes.h"
#include "support/random_section.h"
#include "support/record_builder.h"
#include "writer/wave_encoder.h"

namespace {

using ecgfuzz::BufferMode;
using ecgfuzz::CallScript;
using ecgfuzz::Export;
using ecgfuzz::scripted;
using ecgtest::Bytes;
using ecgtest::RecordSpec;
using ecgtest::RandomSectionSpec;
using ecgtest::Shape;

namespace fs = std::filesystem;

// A missing file and an empty one look the same here, and both end the program, so no corpus is
// built around an absent sample.
Bytes readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    Bytes bytes{std::istreambuf_iterator<char>(in), {}};
    if (bytes.empty()) {
        std::fprintf(stderr, "cannot read %s\n", path.string().c_str());
        std::exit(1);
    }
    return bytes;
}

// A sample record of a real recording, from examples/.
Bytes sampleRecord(const char* name) { return readFile(fs::path(ECGPLUG_SOURCE_DIR) / "examples" / name); }

void writeFile(const fs::path& path, const Bytes& bytes) {
    // An existing file of the same name is replaced; files with other names in the folder stay.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A section as the encoder makes it from a synthetic beat train (P, QRS, T, a
// premature beat, baseline drift) on the eight stored leads: real beat kinds,
// phases and code statistics, without any recording.
Bytes encodedSection() {
    namespace writer = ecgplug::writer;
    // Held on the heap because it carries every full-rate sample of every stored lead, which is a
    // lot for a stack.
    auto leads = std::make_unique<writer::StoredLeads>();
    const double pi = std::acos(-1.0);
    // A bell curve that is 1 at its centre and about 0.61 one width away from it.
    auto bump = [](double t, double centre, double width) { return std::exp(-(t - centre) * (t - centre) / (2 * width * width)); };
    for (int lead = 0; lead < writer::kStoredLeadCount; ++lead) {
        // The leads share one beat pattern and differ in gain and in the phase of the drift. Lead
        // 0 gets 0.4 and lead 7 gets 1.45.
        const double gain = 0.4 + 0.15 * lead;
        for (int i = 0; i < writer::kFullRateSamples; ++i) {
            // The baseline drift: one slow sine wave every 3100 samples, shifted by one radian
            // from lead to lead.
            double value = 80.0 * std::sin(2 * pi * i / 3100.0 + lead);
            for (int beat = 0; beat < 12; ++beat) {
                // Beats are 410 samples apart, starting at 180. Beat 7 would fall at 3050 but
                // comes 150 earlier, at 2900, which shortens the gap before it and lengthens the
                // one after.
                const double at = 180.0 + 410.0 * beat + (beat == 7 ? -150.0 : 0.0);
                // The premature beat points downwards and is twice as wide as the others, so the
                // encoder has more than one beat shape to deal with.
                const double qrs = beat == 7 ? -700.0 * bump(i, at, 14.0) : 1100.0 * bump(i, at, 7.0);
                // The small bump 90 samples before the beat is the P wave, the broad one 160
                // samples after it the T wave.
                value += gain * (qrs + 120.0 * bump(i, at - 90, 18.0) + 260.0 * bump(i, at + 160, 35.0));
            }
            leads->microvolts[lead][i] = value;
        }
    }
    auto encoded = std::make_unique<writer::EncodedWaveforms>();
    // An empty result stands for failure here and below; encodedRecord passes it on, and
    // writeCallsCorpus ends the program on it.
    if (writer::encodeWaveforms(*leads, {}, *encoded) != writer::WriterError::None) return {};
    auto section = std::make_unique<writer::WaveSection>();
    section->spanBefore = 310;
    section->spanAfter = 420;
    section->markCount = 2;
    section->marks[0] = {120, 1};
    section->marks[1] = {2300, 2};
    writer::useEncodedWaveforms(*encoded, *section);
    // A generous work buffer; only the length that the writer reports is kept.
    Bytes bytes(70000);
    const writer::WriteResult written =
        writer::writeWaveSection(*section, bytes.data(), static_cast<std::int32_t>(bytes.size()));
    if (written.error != writer::WriterError::None) return {};
    bytes.resize(static_cast<std::size_t>(written.length));
    return bytes;
}

// Short code streams keep the seeds small. Callers change further fields, and the seed alone tells
// apart two sections of the same form.
RandomSectionSpec smallSection(std::uint32_t seed) {
    RandomSectionSpec spec;
    spec.seed = seed;
    spec.referenceCodeBytes = 300;
    spec.leadCodeBytes = 160;
    return spec;
}

// In the calls corpus the name starts the names of two files, such as compact-decode and
// compact-rewrite.
struct NamedRecord {
    const char* name;
    Bytes record;
    Shape shape;
};

Bytes withPrefix(Bytes record) {
    // Three letters and 125 spaces make up the 128 bytes. The whole record follows, so the result
    // is 128 bytes longer than what came in.
    Bytes prefixed(128, ' ');
    prefixed[0] = 'H';
    prefixed[1] = 'D';
    prefixed[2] = 'R';
    prefixed.insert(prefixed.end(), record.begin(), record.end());
    return prefixed;
}

// The order is part of the contract: writeCallsCorpus picks records 0, 2 and 6 by position, and
// the doubled prefix below is built from record 6. New records belong at the end.
std::vector<NamedRecord> seedRecords() {
    std::vector<NamedRecord> records;
    auto add = [&](const char* name, RecordSpec spec, RandomSectionSpec section) {
        // Any section already in the record's spec is replaced by one built from the section spec.
        spec.section = ecgtest::buildRandomSection(section);
        records.push_back({name, ecgtest::buildRecord(spec), spec.shape});
    };
    RandomSectionSpec groups = smallSection(2);
    groups.longGroups = 2;
    groups.group5 = true;
    RandomSectionSpec allGroups = smallSection(3);
    allGroups.longGroups = 4;
    allGroups.group5 = true;
    add("compact", {Shape::Compact}, smallSection(1));
    // A text of 255 bytes is the longest that a one-byte length can state, so this record starts
    // out with no space left for a longer text.
    add("compact-text255", {Shape::Compact, Bytes(255, 'x')}, groups);
    add("extended", {Shape::Extended, Bytes(10, 't'), Bytes(5, 'e')}, allGroups);
    add("extended-empty", {Shape::Extended}, smallSection(4));
    add("both", {Shape::Both}, smallSection(5));
    add("neither", {Shape::Neither}, smallSection(6));
    // The same spec serves two records; only the shape is changed in between, so both carry the
    // text "ab" behind their prefix.
    RecordSpec prefixed{Shape::Compact, Bytes{'a', 'b'}};
    prefixed.headerPrefix = true;
    add("compact-hdr", prefixed, smallSection(7));
    prefixed.shape = Shape::Extended;
    add("extended-hdr", prefixed, smallSection(8));
    // Record 6 is compact-hdr, which already has one prefix, so two removals in a row are needed
    // to reach the record proper.
    records.push_back({"compact-hdr-hdr", withPrefix(records[6].record), Shape::Compact});
    // The letters are there but the 128 bytes are not, so GuardedHost does not accept a removal on
    // this record.
    Bytes shortPrefixed(100, 0x55);
    shortPrefixed[0] = 'H';
    shortPrefixed[1] = 'D';
    shortPrefixed[2] = 'R';
    records.push_back({"short-hdr", shortPrefixed, Shape::Neither});
    return records;
}

Bytes encodedRecord(Shape shape) {
    RecordSpec spec{shape, Bytes{'e', 'c', 'g'}};
    spec.section = encodedSection();
    // With no section there is no point in building a record, so the failure is handed on as an
    // empty one.
    return spec.section.empty() ? Bytes{} : ecgtest::buildRecord(spec);
}

// Works on its own copy of the call. The number is 1-based and counts within that one call,
// because GuardedHost resets the counters before each.
ecgfuzz::ScriptedCall failing(ecgfuzz::ScriptedCall call, std::uint8_t allocation) {
    call.failAllocation = allocation;
    return call;
}

ecgfuzz::ScriptedCall withHighBits(ecgfuzz::ScriptedCall call, std::uint8_t highBits) {
    call.highBits = highBits;
    return call;
}

// The waveBlock field keeps its default. With no write data, GuardedHost fills the caller buffers
// with its alphabet pattern.
CallScript scriptOn(const Bytes& record, std::vector<ecgfuzz::ScriptedCall> calls, Bytes writeData = {}) {
    CallScript script;
    script.record = record;
    script.calls = std::move(calls);
    script.writeData = std::move(writeData);
    return script;
}

std::vector<ecgfuzz::ScriptedCall> decodeAndCopy() {
    // Order matters: the decode comes before the 37xx reads, and each LastAnswer call takes its
    // size from the Null call just before it, so nothing may be put between the two. The closing
    // decode goes through the other export on the same record, which lets GuardedHost compare its
    // WaveBlock with the earlier one.
    return {scripted(Export::Get, ECGPLUG_ITEM_VALIDITY, BufferMode::Null),
            scripted(Export::Get, ECGPLUG_ITEM_DECODE, BufferMode::NullDecodeSize),
            scripted(Export::Get, ECGPLUG_ITEM_DECODE, BufferMode::DecodeSize),
            scripted(Export::Get, 3700, BufferMode::Null),
            scripted(Export::Get, 3700, BufferMode::LastAnswer),
            scripted(Export::Get, 3711, BufferMode::Null),
            scripted(Export::Get, 3711, BufferMode::LastAnswer),
            scripted(Export::Get, 3720, BufferMode::Null),
            scripted(Export::Get, 3720, BufferMode::LastAnswer),
            scripted(Export::Get, 3741, BufferMode::Null),
            scripted(Export::Get, 3741, BufferMode::LastAnswer),
            scripted(Export::Set, ECGPLUG_ITEM_DECODE, BufferMode::DecodeSize)};
}

// Every item of a catalogue: reads as a size query then an exact buffer, writes
// with a 40-byte buffer, in scripts of at most 32 calls.
std::vector<CallScript> everyItem(const Bytes& record, ecgtest::Catalogue catalogue, Export direction) {
    std::vector<CallScript> scripts;
    std::vector<ecgfuzz::ScriptedCall> calls;
    for (std::uint16_t code : ecgtest::catalogueItems(catalogue)) {
        if (direction == Export::Get) {
            calls.push_back(scripted(direction, code, BufferMode::Null, 0, 1));
            calls.push_back(scripted(direction, code, BufferMode::LastAnswer, 0, 1));
        } else {
            calls.push_back(scripted(direction, code, BufferMode::Sized, 40));
        }
        // Tested only after a whole item has been added, so a size query is never parted from its
        // read. Reads take two calls per item, which makes 16 items a script; 70 read calls would
        // become scripts of 32, 32 and 6.
        if (calls.size() >= 32) {
            scripts.push_back(scriptOn(record, std::move(calls), Bytes{'2', '0', '1', '1', 0x07, 0xDB, 'Z'}));
            // The vector was moved from, so it is cleared to give it a known state before it is
            // filled again.
            calls.clear();
        }
    }
    // The remainder gets shorter write data than the full scripts. Each script starts from the
    // unchanged record, so the writes of one do not show in the next.
    if (!calls.empty()) scripts.push_back(scriptOn(record, std::move(calls), Bytes{'1', 0x34, 0x12}));
    return scripts;
}

void writeCallsCorpus(const fs::path& folder) {
    fs::create_directories(folder);
    int written = 0;
    // Counts every file, so the total printed at the end matches what was written.
    auto put = [&](const std::string& name, const CallScript& script) {
        writeFile(folder / name, ecgfuzz::serializeCallScript(script));
        ++written;
    };
    for (const NamedRecord& r : seedRecords()) {
        const std::string name = r.name;
        put(name + "-decode", scriptOn(r.record, decodeAndCopy()));
        // The text is replaced and read back, and then the checksum and decode run on the changed
        // record. In a compact record the waveform section starts behind the text, so a new text
        // length moves it and the decode has to find it at its new place. The last write offers
        // 300 bytes, HELLO sixty times over, which is more than a text of 255 can take.
        put(name + "-rewrite", scriptOn(r.record, {scripted(Export::Set, ECGPLUG_ITEM_VARIABLE_TEXT, BufferMode::Sized, 5),
                                                   scripted(Export::Get, 3602, BufferMode::Null),
                                                   scripted(Export::Get, 3602, BufferMode::LastAnswer),
                                                   scripted(Export::Get, 3601, BufferMode::Sized, 2),
                                                   scripted(Export::Set, ECGPLUG_ITEM_CHECKSUM, BufferMode::Null),
                                                   scripted(Export::Get, ECGPLUG_ITEM_DECODE, BufferMode::DecodeSize),
                                                   scripted(Export::Get, 3717, BufferMode::Sized, 2),
                                                   scripted(Export::Set, ECGPLUG_ITEM_VARIABLE_TEXT, BufferMode::Sized, 300)},
                                         Bytes{'H', 'E', 'L', 'L', 'O'}));
    }
    for (const Shape shape : {Shape::Compact, Shape::Extended}) {
        const Bytes record = encodedRecord(shape);
        // A corpus without the encoder's records would be incomplete, so the program stops instead
        // of leaving them out.
        if (record.empty()) {
            std::fprintf(stderr, "the encoder made no section\n");
            std::exit(1);
        }
        // Each layout gets one of the two scripts: compact is decoded and copied out, extended has
        // its text rewritten first and is decoded afterwards.
        put(shape == Shape::Compact ? "encoded-compact-decode" : "encoded-extended-rewrite",
            scriptOn(record, shape == Shape::Compact
                                 ? decodeAndCopy()
                                 : std::vector{scripted(Export::Set, ECGPLUG_ITEM_VARIABLE_TEXT, BufferMode::Sized, 7),
                                               scripted(Export::Get, ECGPLUG_ITEM_DECODE, BufferMode::DecodeSize),
                                               scripted(Export::Get, 3719, BufferMode::Null),
                                               scripted(Export::Get, 3719, BufferMode::LastAnswer),
                                               scripted(Export::Get, 3702, BufferMode::Sized, 10000)}));
    }
    put("sample-compact-decode", scriptOn(sampleRecord("E07502-compact.rec"), decodeAndCopy()));
    // The seeds are fixed, so this second call yields the same records as the loop above. They
    // stay in a named vector because the references below point into it.
    const auto records = seedRecords();
    const Bytes& compact = records[0].record;
    const Bytes& extended = records[2].record;
    // One counter serves reads and writes of both layouts, so the numbers run on and no name is
    // used twice.
    int part = 0;
    // The tuples hold pointers, so the records are not copied.
    for (const auto& [record, read, write] :
         {std::tuple{&compact, ecgtest::Catalogue::ReadCompact, ecgtest::Catalogue::WriteCompact},
          std::tuple{&extended, ecgtest::Catalogue::ReadExtended, ecgtest::Catalogue::WriteExtended}}) {
        for (const CallScript& script : everyItem(*record, read, Export::Get)) put("reads-" + std::to_string(++part), script);
        for (const CallScript& script : everyItem(*record, write, Export::Set)) put("writes-" + std::to_string(++part), script);
    }
    // Refused allocations: in the decode (first and thirteenth), in the rewrite
    // and its checksum, in the checksum item, and in a prefix removal.
    put("faults-decode", scriptOn(compact, {scripted(Export::Get, ECGPLUG_ITEM_DECODE, BufferMode::DecodeSize),
                                            failing(scripted(Export::Get, ECGPLUG_ITEM_DECODE, BufferMode::DecodeSize), 1),
                                            failing(scripted(Export::Get, ECGPLUG_ITEM_DECODE, BufferMode::DecodeSize), 13),
                                            scripted(Export::Get, 3730, BufferMode::Sized, 1200)}));
    // The three calls run in turn on one host: what a refused rewrite leaves behind is the input
    // of the next call.
    put("faults-rewrite", scriptOn(extended, {failing(scripted(Export::Set, 3602, BufferMode::Sized, 3), 1),
                                              failing(scripted(Export::Set, 3602, BufferMode::Sized, 3), 2),
                                              failing(scripted(Export::Set, 5001, BufferMode::Null), 1)},
                                   Bytes{'a', 'b', 'c'}));
    // Record 6 starts with one prefix. The first call meets it with its first allocation refused,
    // the second with none refused.
    put("faults-prefix", scriptOn(records[6].record, {failing(scripted(Export::Get, 3001, BufferMode::Sized, 13), 1),
                                                      scripted(Export::Get, ECGPLUG_ITEM_VALIDITY, BufferMode::Null)}));
    // All seven calls share one host, so whatever an odd call leaves behind is met by the next.
    put("odd-arguments", scriptOn(compact, {withHighBits(scripted(Export::Get, 5000, BufferMode::Null), 1),
                                            scripted(Export::Get, 3001, BufferMode::Negative, 255),
                                            scripted(Export::Set, 3001, BufferMode::Negative, 3),
                                            scripted(Export::Get, 3836, BufferMode::DecodeSizeLess),
                                            scripted(Export::Get, 4242, BufferMode::Sized, 16),
                                            scripted(Export::Set, 3003, BufferMode::Null),
                                            scripted(Export::Set, 3602, BufferMode::Null, 10)}));
    std::printf("%s: %d inputs\n", folder.string().c_str(), written);
}

// Section target: layout byte, text length, extra length, then block 3.
void writeSectionCorpus(const fs::path& folder) {
    fs::create_directories(folder);
    int written = 0;
    // The text and extra arguments are only lengths; the input holds three header bytes and then
    // the section itself.
    auto put = [&](const std::string& name, std::uint8_t flags, std::uint8_t text, std::uint8_t extra,
                   const RandomSectionSpec& section) {
        Bytes input{flags, text, extra};
        const Bytes bytes = ecgtest::buildRandomSection(section);
        input.insert(input.end(), bytes.begin(), bytes.end());
        writeFile(folder / name, input);
        ++written;
    };
    // Ten files: each group count from 0 to 4 in both layouts, with group5 on for 1 and 3. The
    // compact text length goes 0, 7, 14, 21, 28, while the extended files keep 3 text bytes and
    // let the extra length follow the group count.
    for (int groups = 0; groups <= 4; ++groups) {
        RandomSectionSpec spec = smallSection(static_cast<std::uint32_t>(20 + groups));
        spec.longGroups = groups;
        spec.group5 = groups % 2 == 1;
        put("compact-groups" + std::to_string(groups), 0, static_cast<std::uint8_t>(groups * 7), 0, spec);
        put("extended-groups" + std::to_string(groups), 1, 3, static_cast<std::uint8_t>(groups), spec);
    }
    // Both tables empty, the opposite end from the 255 beats and 40 marks further down.
    RandomSectionSpec none = smallSection(30);
    none.beats = 0;
    none.marks = 0;
    put("both-no-beats", 2, 0, 0, none);
    RandomSectionSpec many = smallSection(31);
    many.beats = 255;
    many.marks = 40;
    put("compact-hdr-255-beats", 4, 1, 0, many);
    RandomSectionSpec longReference = smallSection(32);
    longReference.referenceCodeBytes = 11998;  // streamLength 12000, the largest accepted
    longReference.leadCodeBytes = 40;
    put("extended-reference-12000", 1, 0, 0, longReference);
    // Written by hand because put builds its section from a random spec, while this one comes from
    // the encoder. The header asks for the compact layout with 3 text bytes.
    Bytes encoded{0, 3, 0};
    // Not tested for being empty here: main runs writeCallsCorpus first, and that ends the program
    // if the encoder, which gets the same input each time, makes nothing.
    const Bytes section = encodedSection();
    encoded.insert(encoded.end(), section.begin(), section.end());
    writeFile(folder / "compact-encoded", encoded);
    ++written;
    // The section of a real recording: block 3 of an Extended sample record.
    const Bytes sample = sampleRecord("JS20004-extended.rec");
    // The text length is one byte at 333, the text starts at 334, and a big-endian 16-bit length
    // of the extra part follows it. With 10 text and 5 extra bytes that length is at 344, the
    // extra part at 346 and the section at 351.
    const std::size_t textLength = sample.at(333);
    const std::size_t start = 336 + textLength + ecgtest::getBe16(sample, 334 + textLength);
    // The sample's own text and extra part are left out, so both lengths are 0 behind the layout
    // byte.
    Bytes real{1, 0, 0};
    // The section ends at the offset given by the record's first two bytes, not at the end of the
    // file.
    real.insert(real.end(), sample.begin() + static_cast<long>(start),
                sample.begin() + static_cast<long>(ecgtest::getBe16(sample, 0)));
    writeFile(folder / "extended-sample", real);
    ++written;
    std::printf("%s: %d inputs\n", folder.string().c_str(), written);
}

// Streams target: flags, beat and mark tables, nine counted streams.
void writeStreamsCorpus(const fs::path& folder) {
    fs::create_directories(folder);
    int written = 0;
    // A linear congruential generator with a fixed start, so each run gives the same bytes. The
    // state carries on from one file to the next: a new or moved put call changes the random bytes
    // of all that follow it.
    std::uint32_t state = 12345;
    auto random = [&] {
        state = state * 1664525u + 1013904223u;
        // The top byte is used because the low bits of such a generator repeat after very few
        // steps.
        return static_cast<std::uint8_t>(state >> 24);
    };
    // The beat count is stored in one byte, so it must stay within 255.
    auto put = [&](const std::string& name, std::uint8_t flags, int beats, int codeBytes) {
        Bytes input{flags, static_cast<std::uint8_t>(beats)};
        for (int i = 0; i < beats; ++i) {
            // Spreads the beats evenly: 12 beats are 200 apart, from 30 to 2230, and 200 beats are
            // 12 apart. With no beats the loop body does not run, so the division by zero cannot
            // happen.
            const int position = 30 + i * (2400 / beats);
            input.push_back(static_cast<std::uint8_t>(position >> 8));
            input.push_back(static_cast<std::uint8_t>(position));
            input.push_back(static_cast<std::uint8_t>(i * 9));  // every kind and phase in turn
        }
        // Two marks of three bytes each, hence the six random bytes.
        input.push_back(2);
        for (int i = 0; i < 6; ++i) input.push_back(random());
        for (int stream = 0; stream < 9; ++stream) {
            // The first stream is twice as long as the other eight.
            const int count = stream == 0 ? 2 * codeBytes : codeBytes;
            // Counts go low byte first, unlike the beat positions above: 300 is written as 2C 01,
            // position 230 as 00 E6.
            input.push_back(static_cast<std::uint8_t>(count));
            input.push_back(static_cast<std::uint8_t>(count >> 8));
            for (int i = 0; i < count; ++i) input.push_back(random());
        }
        writeFile(folder / name, input);
        ++written;
    };
    // A real recording's tables and streams, taken out of its section.
    {
        const Bytes sample = sampleRecord("HR06004-compact.rec");
        // In a compact record the text length is the byte at 315 and the section follows the text:
        // with 20 text bytes it starts at 336.
        const Bytes section(sample.begin() + 316 + sample.at(315), sample.end());
        std::size_t at = 100;
        int longGroups = 0;
        // Long groups take 86 bytes each from offset 100 on, and FFFF in place of the next one
        // ends them. With two groups the position stops at 272.
        while (longGroups < 4 && ecgtest::getBe16(section, at) != 0xFFFF) {
            ++longGroups;
            at += 86;
        }
        // The group5 field lies two bytes further on, behind the end mark. If it is present, 18
        // bytes are skipped (2 of mark, 16 of group), otherwise 4 (two marks). After two groups
        // the tables thus start at 290 or 276.
        const bool group5 = ecgtest::getBe16(section, at + 2) != 0xFFFF;
        at += group5 ? 18 : 4;
        // The group count goes into the bits from 1 upwards and group5 into 0x10, as in the put
        // calls below: two groups with group5 give 0x14. Bit 0 stays clear for the compact layout.
        Bytes input{static_cast<std::uint8_t>(longGroups << 1 | (group5 ? 0x10 : 0))};
        // Beats first, then marks, both with entries of three bytes. The section closes a table
        // with FFFF, but the fuzz input puts a count in front, so the mark is skipped and not
        // copied.
        for (int table = 0; table < 2; ++table) {
            const std::size_t first = at;
            while (ecgtest::getBe16(section, at) != 0xFFFF) at += 3;
            input.push_back(static_cast<std::uint8_t>((at - first) / 3));
            input.insert(input.end(), section.begin() + static_cast<long>(first), section.begin() + static_cast<long>(at));
            at += 2;
        }
        for (int stream = 0; stream < 9; ++stream) {
            const std::uint16_t length = ecgtest::getBe16(section, at);
            // A stream's length in the section includes its own two bytes, while the input counts
            // only the codes: 12 becomes 10. The length is big-endian in the section and low byte
            // first here.
            input.push_back(static_cast<std::uint8_t>(length - 2));
            input.push_back(static_cast<std::uint8_t>((length - 2) >> 8));
            input.insert(input.end(), section.begin() + static_cast<long>(at + 2), section.begin() + static_cast<long>(at + length));
            // The stored length covers the length field too, so this step alone reaches the next
            // stream.
            at += length;
        }
        writeFile(folder / "compact-sample", input);
        ++written;
    }
    // The smallest input: no beats and nine streams of length zero, but still two marks.
    put("compact-empty", 0, 0, 0);
    put("compact-beats", 0, 12, 150);
    // The flags come to 0x15: the extended layout, two long groups and group5.
    put("extended-groups", 1 | 2 << 1 | 0x10, 30, 120);
    put("extended-four-groups-hdr", 1 | 4 << 1 | 0x20, 64, 100);
    put("compact-raw-lengths", 0x40, 5, 80);
    // With beats only 12 samples apart, this is the densest table of the set.
    put("compact-dense-beats", 0, 200, 60);
    std::printf("%s: %d inputs\n", folder.string().c_str(), written);
}

}  // namespace

int main(int argc, char** argv) {
    // The folder has no default, so a call without it cannot write anywhere by accident.
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_make_corpus <folder>\n");
        return 2;
    }
    const fs::path root = argv[1];
    // This one goes first, since it is the one that stops the program when the encoder makes no
    // section; writeSectionCorpus relies on that.
    writeCallsCorpus(root / "calls");
    writeSectionCorpus(root / "section");
    writeStreamsCorpus(root / "streams");
    return 0;
}
