/*
 * Turns a decoded ECG record into the contents of WFDB files, built in memory as pairs of name and
 * bytes. wfdbFiles drives the work: it passes the same lead arrays to samplesDat, which packs the
 * samples, and to header, which takes the first value and the checksum from them. The beats go
 * through mitAnnotations, which keeps a running position so that each beat is stored as a
 * distance. The reference beats take the same path under a second name, with their own length and
 * scale.
 */
#include "wfdb_writer.h"

#include <cstdio>

#include "beat_codes.h"

namespace ecgplug::convert {

namespace {

constexpr int kSkipCode = 59;       // SKIP: a 32-bit interval follows
constexpr int kLongestStep = 1023;  // the 10 bits of an annotation word

// Low byte first whatever the host's byte order; bits above the sixteenth are dropped.
void appendWord(std::string& bytes, unsigned word) {
    bytes += static_cast<char>(word & 0xFF);
    bytes += static_cast<char>((word >> 8) & 0xFF);
}

// ADC units per millivolt: a decoded unit of `microvoltsPerUnit`.
int gainPerMillivolt(double microvoltsPerUnit) { return static_cast<int>(1000.0 / microvoltsPerUnit + 0.5); }

std::string samplesDat(const Leads& leads, std::size_t samples) {
    // Sized up front for every lead, so 600 samples of twelve leads take 14400 bytes. Each lead
    // must hold at least `samples` values, because lead[n] is not range checked.
    std::string bytes(samples * kLeadCount * 2, '\0');
    std::size_t at = 0;
    for (std::size_t n = 0; n < samples; ++n) {
        for (const auto& lead : leads) {
            // Going through an unsigned type keeps the sign out of the shift: -2 becomes 0xFFFE
            // and is stored as FE FF.
            const auto value = static_cast<std::uint16_t>(lead[n]);
            bytes[at++] = static_cast<char>(value & 0xFF);
            bytes[at++] = static_cast<char>(value >> 8);
        }
    }
    return bytes;
}

// WFDB keeps the sum of a signal's samples in 16 bits, as a signed number.
int signalChecksum(const std::vector<std::int16_t>& lead) {
    // Unsigned, so that a long sum wraps in a defined way; wrapping at 32 bits leaves the low 16
    // bits right.
    unsigned sum = 0;
    for (const std::int16_t sample : lead) sum += static_cast<std::uint16_t>(sample);
    const int low = static_cast<int>(sum & 0xFFFF);
    // Two samples of 20000 sum to 40000, which is written as -25536.
    return low >= 0x8000 ? low - 0x10000 : low;
}

// One line, no line breaks of its own.
std::string oneLine(std::string text) {
    // A break left in the text would start a header line without its '#'. CR LF becomes two
    // spaces, so the length stays the same.
    for (char& c : text) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    return text;
}

std::string recordLine(const std::string& name, std::size_t samples, const std::optional<StartTime>& start) {
    char line[160];
    std::snprintf(line, sizeof line, "%s %d %d %zu", name.c_str(), kLeadCount, kSampleRate, samples);
    std::string text = line;
    if (start) {
        // The time comes before the date, and the date runs day, month, year. Without a start the
        // line ends after the sample count.
        std::snprintf(line, sizeof line, " %02d:%02d:00 %02d/%02d/%04d", start->hour, start->minute, start->day,
                      start->month, start->year);
        text += line;
    }
    return text + "\n";
}

std::string header(const RecordContent& record, const std::string& name, const Leads& leads, std::size_t samples,
                   double microvoltsPerUnit, const std::string& description) {
    std::string text = recordLine(name, samples, record.identity.start);
    // Rounded to the nearest whole gain: 4.88 microvolts per unit gives 204.9 and so 205.
    const int gain = gainPerMillivolt(microvoltsPerUnit);
    for (int lead = 0; lead < kLeadCount; ++lead) {
        // The checksum covers the whole vector, so it fits the .dat file only when the lead holds
        // exactly `samples` values.
        const auto& values = leads[static_cast<std::size_t>(lead)];
        char line[200];
        std::snprintf(line, sizeof line, "%s.dat 16 %d(0)/mV 16 0 %d %d 0 %s\n", name.c_str(), gain,
                      values.empty() ? 0 : values[0], signalChecksum(values), kLeadNames[static_cast<std::size_t>(lead)]);
        text += line;
    }
    text += "# " + description + "\n";
    text += "# source: " + oneLine(record.source) + "\n";
    text += "# layout: " + record.facts.layout + "\n";
    if (record.facts.storedChecksum) {
        const bool matches = record.facts.storedChecksum == record.facts.recomputedChecksum;
        text += "# record checksum: " + std::to_string(*record.facts.storedChecksum) +
                (matches ? " (matches)" : " (differs from the record's bytes)") + "\n";
    }
    for (const FieldValue& field : record.fields)
        text += "# " + std::to_string(field.code) + " " + field.name + ": " + oneLine(field.display) + "\n";
    return text;
}

}  // namespace

std::string wfdbRecordName(const std::string& stem) {
    std::string name = stem.empty() ? std::string("record") : stem;
    // Works byte by byte, so a two-byte UTF-8 character becomes two underscores. Different stems
    // can end up equal: "a b" and "a.b" both give "a_b".
    for (char& c : name) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                             c == '_';
        if (!allowed) c = '_';
    }
    return name;
}

// Has to give the same names in the same order as wfdbFiles, which builds its own; change both
// together.
std::vector<std::string> wfdbFileNames(const std::string& recordName, const WfdbOptions& options) {
    std::vector<std::string> names = {recordName + ".dat", recordName + ".atr"};
    if (options.referenceRecord) {
        names.push_back(recordName + "_ref.dat");
        names.push_back(recordName + "_ref.hea");
    }
    names.push_back(recordName + ".hea");
    return names;
}

std::string mitAnnotations(const std::vector<Beat>& beats) {
    std::string bytes;
    int previous = 0;
    for (const Beat& beat : beats) {
        // Positions that go back are kept in order, at the time of the beat before.
        const int distance = beat.sample > previous ? beat.sample - previous : 0;
        // Advances by the distance written, not to beat.sample, so that a reader's running sum
        // stays equal to `previous`. Positions 100, 90, 300 give distances 100, 0, 200.
        previous += distance;
        int step = distance;
        if (step > kLongestStep) {
            // A distance of 1500 gives the bytes 00 EC, then 00 00 and DC 05 for the interval.
            appendWord(bytes, static_cast<unsigned>(kSkipCode) << 10);
            const auto interval = static_cast<std::uint32_t>(step);
            appendWord(bytes, interval >> 16);  // high half first, each half little-endian
            appendWord(bytes, interval & 0xFFFF);
            // The interval already carries the whole distance; leaving it in the beat's word too
            // would count it twice.
            step = 0;
        }
        // The code has to fit in 6 bits, as appendWord cuts off the rest. Code 1 at distance 400
        // gives 0x0590.
        appendWord(bytes, (static_cast<unsigned>(mitCode(beat)) << 10) | static_cast<unsigned>(step));
    }
    appendWord(bytes, 0);
    return bytes;
}

OutputFiles wfdbFiles(const RecordContent& record, const std::string& recordName, const WfdbOptions& options) {
    OutputFiles files;
    files.push_back({recordName + ".dat", samplesDat(record.rhythm, kRhythmSamples)});
    files.push_back({recordName + ".atr", mitAnnotations(record.beats)});
    if (options.referenceRecord) {
        const std::string referenceName = recordName + "_ref";
        files.push_back({referenceName + ".dat", samplesDat(record.reference, kReferenceSamples)});
        // The second header repeats the record's start time, source and field comments; only name,
        // leads, length, scale and description differ.
        files.push_back({referenceName + ".hea", header(record, referenceName, record.reference, kReferenceSamples,
                                                        kReferenceMicrovoltsPerUnit,
                                                        "reference beats: one representative beat per lead")});
    }
    files.push_back({recordName + ".hea", header(record, recordName, record.rhythm, kRhythmSamples,
                                                 kRhythmMicrovoltsPerUnit, "12-lead ECG, 10 s at 500 Hz")});
    return files;
}

}  // namespace ecgplug::convert
