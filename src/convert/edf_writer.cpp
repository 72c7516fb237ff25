#include "edf_writer.h"

#include <cerrno>
#include <mutex>
#include <vector>

#include <iconv.h>
#include <locale.h>

#include <edflib.h>

#include "beat_codes.h"

namespace ecgplug::convert {

namespace {

// EDFlib keeps its open files in one table; opening and closing are not safe
// from several threads at once. Writing through distinct handles is.
std::mutex& edflibTableLock() {
    static std::mutex lock;
    return lock;
}

// Every decoded unit maps to one digital step: no sample clips, and the
// record's full 16-bit resolution (1.25 microvolts a step) is kept unchanged.
constexpr int kDigitalMinimum = -32768;
constexpr int kDigitalMaximum = 32767;
// EDFlib accepts start dates in this range only.
constexpr int kFirstEdfYear = 1985;
constexpr int kLastEdfYear = 2084;

class EdfHandle {
public:
    EdfHandle(const std::string& path, int signals) {
        const std::lock_guard<std::mutex> guard(edflibTableLock());
        handle_ = edfopen_file_writeonly(path.c_str(), EDFLIB_FILETYPE_EDFPLUS, signals);
    }
    ~EdfHandle() { close(); }
    EdfHandle(const EdfHandle&) = delete;
    EdfHandle& operator=(const EdfHandle&) = delete;

    int get() const { return handle_; }
    bool open() const { return handle_ >= 0; }
    bool close() {
        if (handle_ < 0) return true;
        const std::lock_guard<std::mutex> guard(edflibTableLock());
        const bool closed = edfclose_file(handle_) == 0;
        handle_ = -1;
        return closed;
    }

private:
    int handle_ = -1;
};

bool describeSignals(int handle) {
    for (int lead = 0; lead < kLeadCount; ++lead) {
        const std::string label = std::string("ECG ") + kLeadNames[static_cast<std::size_t>(lead)];
        const bool described =
            edf_set_samplefrequency(handle, lead, kSampleRate) == 0 &&
            edf_set_digital_minimum(handle, lead, kDigitalMinimum) == 0 &&
            edf_set_digital_maximum(handle, lead, kDigitalMaximum) == 0 &&
            edf_set_physical_minimum(handle, lead, kDigitalMinimum * kRhythmMicrovoltsPerUnit) == 0 &&
            edf_set_physical_maximum(handle, lead, kDigitalMaximum * kRhythmMicrovoltsPerUnit) == 0 &&
            edf_set_physical_dimension(handle, lead, "uV") == 0 && edf_set_label(handle, lead, label.c_str()) == 0 &&
            edf_set_prefilter(handle, lead, "") == 0 && edf_set_transducer(handle, lead, "") == 0;
        if (!described) return false;
    }
    return true;
}

bool describeRecording(int handle, const Identity& identity) {
    const std::string code = edfSubfield(identity.patientCode);
    const std::string name = edfSubfield(identity.patientName);
    if (edf_set_patientcode(handle, code.c_str()) != 0 || edf_set_patientname(handle, name.c_str()) != 0) return false;
    const auto& start = identity.start;
    if (start && start->year >= kFirstEdfYear && start->year <= kLastEdfYear)
        return edf_set_startdatetime(handle, start->year, start->month, start->day, start->hour, start->minute, 0) == 0;
    // An unknown start (or one EDF cannot hold) gets the date EDF+ readers take
    // as anonymised, and says so, rather than the time of the conversion.
    return edf_set_startdatetime(handle, kFirstEdfYear, 1, 1, 0, 0, 0) == 0 &&
           edf_set_recording_additional(handle, start ? "start_date_before_1985" : "start_date_unknown") == 0;
}

bool writeSamples(int handle, const Leads& rhythm) {
    std::vector<short> second(kSampleRate);
    for (int record = 0; record < kRhythmSamples / kSampleRate; ++record) {
        for (const auto& lead : rhythm) {
            for (int n = 0; n < kSampleRate; ++n)
                second[static_cast<std::size_t>(n)] = lead[static_cast<std::size_t>(record * kSampleRate + n)];
            if (edfwrite_digital_short_samples(handle, second.data()) != 0) return false;
        }
    }
    return true;
}

bool writeBeats(int handle, const std::vector<Beat>& beats) {
    constexpr long long kTicksPerSample = 10000 / kSampleRate;  // EDFlib counts onsets in 100 microseconds
    for (const Beat& beat : beats) {
        if (edfwrite_annotation_latin1(handle, beat.sample * kTicksPerSample, -1, mitSymbol(beat)) != 0) return false;
    }
    return true;
}

// Letters outside ASCII written as their nearest ASCII ("Müller" as "Muller",
// "Łódź" as "Lodz"); one that has none becomes '?'. Transliteration follows
// LC_CTYPE, so the conversion runs under a UTF-8 locale of its own, set for this
// thread only. Without one the text is returned as it is.
std::string asciiTransliteration(const std::string& utf8) {
    const locale_t utf8Locale = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (utf8Locale == static_cast<locale_t>(nullptr)) return utf8;
    const locale_t previous = ::uselocale(utf8Locale);
    std::string ascii;
    const iconv_t converter = ::iconv_open("ASCII//TRANSLIT", "UTF-8");
    if (converter != reinterpret_cast<iconv_t>(-1)) {
        std::vector<char> buffer(utf8.size() * 4 + 16);
        char* in = const_cast<char*>(utf8.data());
        std::size_t inLeft = utf8.size();
        while (inLeft > 0) {
            char* out = buffer.data();
            std::size_t outLeft = buffer.size();
            const std::size_t done = ::iconv(converter, &in, &inLeft, &out, &outLeft);
            ascii.append(buffer.data(), static_cast<std::size_t>(out - buffer.data()));
            if (done != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
            ++in;  // not UTF-8: the byte is dropped below anyway
            --inLeft;
        }
        ::iconv_close(converter);
    } else {
        ascii = utf8;
    }
    ::uselocale(previous);
    ::freelocale(utf8Locale);
    return ascii;
}

}  // namespace

std::string edfSubfield(const std::string& text) {
    std::string field;
    for (const char c : asciiTransliteration(text)) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == ' ') field += '_';
        else if (byte > ' ' && byte < 127) field += c;
    }
    return field.empty() ? std::string("X") : field;
}

bool writeEdf(const RecordContent& record, const std::string& path, std::string& error) {
    for (const auto& lead : record.rhythm) {
        if (lead.size() != static_cast<std::size_t>(kRhythmSamples)) {
            error = "the decoded leads are incomplete";
            return false;
        }
    }
    EdfHandle edf(path, kLeadCount);
    if (!edf.open()) {
        error = "cannot create the EDF+ file";
        return false;
    }
    // Room for the beats: EDFlib puts the annotations into the data records'
    // annotation signals, each of which holds a few.
    const int annotationSignals = std::min(64, 1 + static_cast<int>(record.beats.size()) / 10);
    if (edf_set_number_of_annotation_signals(edf.get(), annotationSignals) != 0 || !describeSignals(edf.get()) ||
        !describeRecording(edf.get(), record.identity)) {
        error = "EDFlib refused the header";
        return false;
    }
    if (!writeSamples(edf.get(), record.rhythm) || !writeBeats(edf.get(), record.beats)) {
        error = "cannot write the EDF+ file";
        return false;
    }
    if (!edf.close()) {
        error = "cannot finish the EDF+ file";
        return false;
    }
    return true;
}

}  // namespace ecgplug::convert
