/*
 * Turns a text header and the signal files it names into one microvolt series per signal. The
 * header is loaded whole: its first line that is neither empty nor a comment describes the record,
 * and the following ones describe one signal apiece. Signals are then grouped by file, so that a
 * shared file is read once and its samples are dealt out to the leads by their place in the frame.
 * A failure ends the reading at once, with the reason in the error text.
 */
#include "wfdb_signal.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "source_dates.h"

namespace ecgplug::writer {

namespace {

// Checked before the buffer is allocated, so an oversized file costs no memory. The header is held
// to the same limit.
constexpr std::uintmax_t kLargestSignalFile = 256u * 1024 * 1024;

// What one signal line of the header gives. The defaults stand when the line ends before its gain:
// 200 ADC units per millivolt and baseline 0.
struct SignalEntry {
    std::string file;
    int format = 0;
    std::uintmax_t byteOffset = 0;
    double gain = 200.0;    // ADC units per physical unit
    double baseline = 0.0;  // ADC units at 0 physical units
    double toMicrovolts = 1000.0;
    std::string name;
};

bool endsWith(const std::string& text, const char* tail) {
    const std::size_t n = std::strlen(tail);
    return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

bool readWholeFile(const std::filesystem::path& path, std::string& bytes, std::string& error) {
    std::error_code code;
    const auto size = std::filesystem::file_size(path, code);
    // After a failure the size is the largest uintmax_t value, so the message has to be chosen by
    // the code and not by the size.
    if (code || size > kLargestSignalFile) {
        error = path.filename().string() + ": " + (code ? code.message() : std::string("too large for an ECG"));
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    bytes.assign(static_cast<std::size_t>(size), '\0');
    // A short read sets the fail bit, so a file that shrank after it was measured is an error and
    // not a tail of zero bytes.
    if (!in || !in.read(bytes.data(), static_cast<std::streamsize>(size))) {
        error = path.filename().string() + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

// "1000.0(0)/mV": gain, optional baseline, optional units.
bool parseGain(const std::string& field, SignalEntry& entry, bool& baselineGiven) {
    char* stop = nullptr;
    // In "1000.0(0)/mV" the number ends at the bracket, which leaves "(0)/mV"; after the baseline
    // is taken, "/mV" remains and loses its slash below. Without any number, stop stays at the
    // start and the field is refused.
    entry.gain = std::strtod(field.c_str(), &stop);
    if (stop == field.c_str()) return false;
    if (entry.gain == 0.0) entry.gain = 200.0;  // WFDB's default gain
    std::string rest(stop);
    if (!rest.empty() && rest[0] == '(') {
        const std::size_t close = rest.find(')');
        if (close == std::string::npos) return false;
        entry.baseline = std::strtod(rest.c_str() + 1, nullptr);
        baselineGiven = true;
        rest = rest.substr(close + 1);
    }
    const std::string units = rest.empty() ? "mV" : rest.substr(1);
    // Some archives write the units in lower case ("1000/mv").
    if (units == "mV" || units == "mv") entry.toMicrovolts = 1e3;
    else if (units == "uV" || units == "uv" || units == "\xC2\xB5V") entry.toMicrovolts = 1.0;
    else if (units == "V") entry.toMicrovolts = 1e6;
    else return false;
    return true;
}

// "16", "212", "16+24": the format and a byte offset.
bool parseFormat(const std::string& field, SignalEntry& entry) {
    char* stop = nullptr;
    entry.format = static_cast<int>(std::strtol(field.c_str(), &stop, 10));
    // "16+24" stops first at the plus sign, then at the end: format 16, offset 24. Whatever else
    // follows the number leaves stop on a character, and the line below refuses it.
    if (*stop == '+') entry.byteOffset = std::strtoull(stop + 1, &stop, 10);
    return *stop == '\0' && (entry.format == 16 || entry.format == 212);
}

// Takes the index-th sample after start, counted over all interleaved signals. There is no bounds
// check: the caller derives its frame count from the bytes present.
std::int32_t sampleAt(const std::string& bytes, std::size_t start, int format, std::size_t index) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data()) + start;
    if (format == 16) return static_cast<std::int16_t>(b[2 * index] | b[2 * index + 1] << 8);
    const std::size_t pair = index / 2;
    const unsigned char* p = b + 3 * pair;
    // The middle byte is shared: its low half tops the even sample, its high half the odd one.
    // Bytes FF 1F 02 give 0xFFF, which becomes -1 below, and 0x102, which is 258.
    const int value = index % 2 == 0 ? (p[0] | (p[1] & 0x0F) << 8) : (p[2] | (p[1] & 0xF0) << 4);
    return value >= 2048 ? value - 4096 : value;
}

// The record's name (without the extension some archives append), its base
// date and time (in either order) and the header's comments.
void readHeaderFields(const std::string& text, const std::string& name, std::istringstream& rest,
                      SourceFields& fields) {
    const std::size_t dot = name.find('.');
    fields.id = name.substr(0, dot);
    std::string first, second;
    rest >> first >> second;
    // Only a time has a colon, which tells the two orders apart. If both are absent, two empty
    // strings go on as date and time.
    const bool dateFirst = first.find(':') == std::string::npos;
    fields.dateTime = dateFirst ? dateTimeFromWfdb(first, second) : dateTimeFromWfdb(second, first);
    fields.notes.clear();
    // Scans the whole text again, because the caller's line reader skips the comments wanted here.
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] != '#') continue;
        // Strips the marks and blanks in front; a line with nothing else adds no note.
        const std::size_t start = line.find_first_not_of("# \t");
        if (start != std::string::npos) fields.notes.push_back(line.substr(start));
    }
}

}  // namespace

bool isWfdbPath(const std::string& path) {
    return endsWith(path, ".hea") || endsWith(path, ".dat") || endsWith(path, ".mat");
}

bool readWfdbRecord(const std::string& path, SignalInput& input, std::string& error) {
    // A .dat or .mat path thus leads to the header beside it, and that header alone decides which
    // signal files are opened.
    const std::filesystem::path header = std::filesystem::path(path).replace_extension(".hea");
    std::string text;
    if (!readWholeFile(header, text, error)) return false;
    std::istringstream lines(text);
    std::string line;
    // Overwrites the shared line, so each caller copies it into a stream of its own before asking
    // for the next. Dropping the carriage return first lets blank lines of CRLF files count as
    // empty.
    const auto nextLine = [&] {
        while (std::getline(lines, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!line.empty() && line[0] != '#') return true;
        }
        return false;
    };
    const std::string where = header.filename().string();
    if (!nextLine()) {
        error = where + ": no record line";
        return false;
    }
    std::istringstream recordLine(line);
    std::string name, rate;
    int signals = 0;
    long long samples = -1;
    recordLine >> name >> signals;
    if (name.find('/') != std::string::npos) {
        error = where + ": a multi-segment record; give one of its segments";
        return false;
    }
    if (!(recordLine >> rate)) rate = "250";
    // Stays -1 when the line ends before a sample count; the length then comes from the file size.
    recordLine >> samples;
    // Has to follow the reads above: it goes on in the same stream, where the time and date come
    // next.
    readHeaderFields(text, name, recordLine, input.fields);
    input.samplesPerSecond = std::strtod(rate.c_str(), nullptr);  // "500/1(0)": the frame rate first
    // The negated comparison also turns away a rate that parsed as NaN.
    if (signals <= 0 || signals > 64 || !(input.samplesPerSecond > 0.0)) {
        error = where + ": not a record line: " + line;
        return false;
    }

    std::vector<SignalEntry> entries;
    for (int s = 0; s < signals; ++s) {
        if (!nextLine()) {
            error = where + ": " + std::to_string(signals) + " signals announced, " + std::to_string(s) + " described";
            return false;
        }
        std::istringstream fields(line);
        SignalEntry entry;
        std::string format, gain, adcResolution, adcZero, initial, checksum, blockSize;
        fields >> entry.file >> format >> gain >> adcResolution >> adcZero >> initial >> checksum >> blockSize;
        // The description is the rest of the line, since it may contain spaces. It stays empty if
        // a column before it is missing, and a numbered name replaces it below.
        std::getline(fields >> std::ws, entry.name);
        if (!parseFormat(format, entry)) {
            error = where + ": signal " + std::to_string(s + 1) + " has format " + format +
                    "; this reader takes formats 16 and 212";
            return false;
        }
        bool baselineGiven = false;
        if (!gain.empty() && !parseGain(gain, entry, baselineGiven)) {
            error = where + ": signal " + std::to_string(s + 1) + ": gain " + gain + " not understood";
            return false;
        }
        // A gain without a bracketed baseline takes the ADC zero instead, which is 0 when that
        // column is missing too.
        if (!baselineGiven) entry.baseline = std::strtod(adcZero.c_str(), nullptr);
        if (entry.name.empty()) entry.name = "signal " + std::to_string(s + 1);
        entries.push_back(entry);
    }

    // Signals of one file are interleaved frame by frame, in header order.
    std::map<std::string, std::vector<int>> groups;
    // Going through the signals in ascending order makes a member's position in its group its
    // channel within the frame.
    for (int s = 0; s < signals; ++s) groups[entries[static_cast<std::size_t>(s)].file].push_back(s);
    input.leads.assign(static_cast<std::size_t>(signals), {});
    input.leadNames.clear();
    for (const SignalEntry& entry : entries) input.leadNames.push_back(entry.name);
    for (const auto& [file, members] : groups) {
        const SignalEntry& first = entries[static_cast<std::size_t>(members.front())];
        // One format and one offset serve for decoding the whole file, so a signal that disagrees
        // cannot be read with the others.
        for (int s : members)
            if (entries[static_cast<std::size_t>(s)].format != first.format ||
                entries[static_cast<std::size_t>(s)].byteOffset != first.byteOffset) {
                error = where + ": signals of " + file + " differ in format";
                return false;
            }
        std::string bytes;
        if (!readWholeFile(header.parent_path() / file, bytes, error)) return false;
        // Without this check the unsigned subtraction below would wrap to a huge sample count.
        if (first.byteOffset > bytes.size()) {
            error = file + ": shorter than its byte offset";
            return false;
        }
        const std::size_t width = members.size();
        const std::size_t available = bytes.size() - first.byteOffset;
        // Dividing by 3 first drops an incomplete triple: 8 bytes of format 212 give 2 triples, so
        // 4 values. An incomplete last frame is dropped by the next division.
        const std::size_t values = first.format == 16 ? available / 2 : available / 3 * 2;
        std::size_t frames = values / width;
        // A file shorter than announced is an error; samples beyond the announced count are
        // ignored.
        if (samples >= 0) {
            if (static_cast<std::size_t>(samples) > frames) {
                error = file + ": holds " + std::to_string(frames) + " samples per signal, the header says " +
                        std::to_string(samples);
                return false;
            }
            frames = static_cast<std::size_t>(samples);
        }
        for (std::size_t k = 0; k < width; ++k) {
            const SignalEntry& entry = entries[static_cast<std::size_t>(members[k])];
            auto& lead = input.leads[static_cast<std::size_t>(members[k])];
            lead.resize(frames);
            for (std::size_t n = 0; n < frames; ++n) {
                const std::int32_t adc = sampleAt(bytes, first.byteOffset, first.format, n * width + k);
                // A missing sample becomes NaN rather than being left out, so later samples keep
                // their place in time.
                const bool invalid = adc == (first.format == 16 ? -32768 : -2048);  // WFDB's "no sample"
                // One rounding, after the product: 59 adu at 1000 adu/mV are 59 uV
                // exactly, as a CSV of the same samples says (59 / 1000 * 1000 is not).
                lead[n] = invalid ? std::nan("") : (adc - entry.baseline) * entry.toMicrovolts / entry.gain;
            }
        }
    }
    // Reached only after all files are decoded; after an earlier failure input may be partly
    // filled.
    input.units = SignalUnits::Microvolts;
    input.firstRow = 1;
    input.rowWord = "sample";
    return true;
}

}  // namespace ecgplug::writer
