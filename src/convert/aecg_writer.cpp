/*
 * Streams one record into an aECG XML document held in memory. aecgDocument opens the root element
 * and hands a single XmlOut to the put functions, which append their parts in call order; nothing
 * written can be changed later, so the order of calls is the order of elements. Each open needs
 * its own close. A Clock made from the record's start decides between calendar times and seconds
 * from zero. Write failures gather in XmlOut and come out only at finish, as an empty text with
 * the error set, which aecgFiles turns into an empty file list.
 */
#include "aecg_writer.h"

#include <initializer_list>
#include <utility>

#include <libxml/parser.h>
#include <libxml/xmlwriter.h>

#include "aecg_time.h"
#include "lead_codes.h"
#include "record_uids.h"

namespace ecgplug::convert {

namespace {

constexpr const char* kActCode = "2.16.840.1.113883.5.4";
constexpr const char* kMdc = "2.16.840.1.113883.6.24";
constexpr const char* kCpt4 = "2.16.840.1.113883.6.12";
constexpr const char* kResting12LeadEcg = "93000";  // CPT-4: the aECG's own code for a 12-lead ECG
// Integer division: at 500 Hz this is exactly 2. A rate that does not divide 1000 would be cut to
// whole milliseconds, and the times would drift from the samples.
constexpr long kMillisecondsPerSample = 1000 / kSampleRate;

using Attributes = std::initializer_list<std::pair<const char*, std::string>>;

// xmlTextWriter into memory; the first failing call is remembered and every
// call after it does nothing.
class XmlOut {
public:
    // The buffer must exist before the writer that fills it. Members are initialised in the order
    // they are declared, so buffer_ has to stay declared ahead of writer_.
    XmlOut() : buffer_(newBuffer()), writer_(buffer_ ? xmlNewTextWriterMemory(buffer_, 0) : nullptr) {
        // The chain stops at the first failure, so a null writer is not configured. The indent
        // setters return 0 on success, while starting the document returns a byte count, hence the
        // different tests.
        ok_ = writer_ != nullptr && xmlTextWriterSetIndent(writer_, 1) == 0 &&
              xmlTextWriterSetIndentString(writer_, BAD_CAST " ") == 0 &&
              xmlTextWriterStartDocument(writer_, "1.0", "UTF-8", nullptr) >= 0;
    }
    ~XmlOut() {
        // The writer goes first: freeing it still flushes pending output into the buffer.
        if (writer_ != nullptr) xmlFreeTextWriter(writer_);
        if (buffer_ != nullptr) xmlBufferFree(buffer_);
    }
    // A copy would free the same writer and buffer a second time.
    XmlOut(const XmlOut&) = delete;
    XmlOut& operator=(const XmlOut&) = delete;

    // libxml2 sets up its globals on first use, which two converting threads
    // must not do at once: once, before the first buffer.
    static xmlBufferPtr newBuffer() {
        // The language runs the initialiser of a local static once, even when threads arrive
        // together, and the others wait for it. The comma operator gives the void call a value to
        // store.
        static const bool initialised = (xmlInitParser(), true);
        (void)initialised;
        return xmlBufferCreate();
    }

    // Attributes must follow the start of their element directly: the start tag stays open for
    // them only until text or a child element is written.
    void open(const char* name, Attributes attributes = {}) {
        check(xmlTextWriterStartElement(writer_, BAD_CAST name));
        for (const auto& [key, value] : attributes) attribute(key, value);
    }
    // Ends the innermost open element, whichever it is. No name is compared, so a missing or extra
    // close silently moves what follows to another level.
    void close() { check(xmlTextWriterEndElement(writer_)); }
    void empty(const char* name, Attributes attributes) {
        open(name, attributes);
        close();
    }
    // The writer escapes markup characters itself, so callers pass plain text; escaping it
    // beforehand would show up twice.
    void element(const char* name, const std::string& text) {
        open(name);
        check(xmlTextWriterWriteString(writer_, BAD_CAST text.c_str()));
        close();
    }
    void attribute(const char* name, const std::string& value) {
        check(xmlTextWriterWriteAttribute(writer_, BAD_CAST name, BAD_CAST value.c_str()));
    }
    void code(const char* value, const char* system, const char* systemName = nullptr) {
        open("code", {{"code", value}, {"codeSystem", system}});
        // Still possible here, because open leaves the start tag unfinished.
        if (systemName != nullptr) attribute("codeSystemName", systemName);
        close();
    }

    // Ends the document and copies the bytes out, since the destructor frees the buffer. Ending
    // the document also closes elements still open, so a forgotten close is not reported as an
    // error.
    std::string finish(std::string& error) {
        check(xmlTextWriterEndDocument(writer_));
        // Output may still wait inside the writer; without the flush the buffer could lack the end
        // of the document.
        if (ok_) check(xmlTextWriterFlush(writer_));
        if (!ok_) {
            error = "the aECG document cannot be written";
            return "";
        }
        return std::string(reinterpret_cast<const char*>(xmlBufferContent(buffer_)),
                           static_cast<std::size_t>(xmlBufferLength(buffer_)));
    }

private:
    // ok_ can only fall from true to false, so a later success does not hide an earlier failure.
    void check(int result) { ok_ = ok_ && result >= 0; }
    // Every call after a failure is passed over: the writer may be half way.
    bool ok_ = false;
    xmlBufferPtr buffer_;
    xmlTextWriterPtr writer_;
};

// When a sample was taken: an absolute time when the record has a calendar
// date, otherwise seconds from the start of the recording.
struct Clock {
    // Empty means relative time. A default Clock is therefore a valid axis that starts at 0 s.
    std::optional<StartTime> start;

    const char* sequenceCode() const { return start ? "TIME_ABSOLUTE" : "TIME_RELATIVE"; }
    // With halfOpen, low is marked as included and high as excluded; without it neither end
    // carries the mark.
    void putInterval(XmlOut& out, long fromMs, long toMs, bool halfOpen) const {
        out.open("value", {{"xsi:type", start ? "IVL_TS" : "IVL_PQ"}});
        putPoint(out, "low", fromMs, halfOpen ? "true" : nullptr);
        putPoint(out, "high", toMs, halfOpen ? "false" : nullptr);
        out.close();
    }
    // Offset 500 becomes value 0.500 with unit s on a relative axis, or the start plus half a
    // second on an absolute one. A timestamp takes no unit.
    void putPoint(XmlOut& out, const char* name, long ms, const char* inclusive) const {
        out.open(name);
        if (start) {
            out.attribute("value", hl7Timestamp(*start, ms));
        } else {
            out.attribute("value", secondsText(ms));
            out.attribute("unit", "s");
        }
        if (inclusive != nullptr) out.attribute("inclusive", inclusive);
        out.close();
    }
};

// XML 1.0 takes no control characters but tab, line feed and carriage return.
std::string xmlText(const std::string& text) {
    // Each refused byte becomes one space, so the length stays the same. The unsigned cast
    // matters: where char is signed, the bytes of a multi-byte UTF-8 character are negative and
    // would be taken for control characters.
    std::string cleaned = text;
    for (char& c : cleaned) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') c = ' ';
    }
    return cleaned;
}

// Joins the samples with single spaces: 12, -3, 0 gives "12 -3 0". An empty lead gives an empty
// text.
std::string digitsOf(const std::vector<std::int16_t>& samples) {
    std::string digits;
    // Only an estimate to save reallocations; longer numbers make the string grow.
    digits.reserve(samples.size() * 5);
    for (const std::int16_t sample : samples) {
        if (!digits.empty()) digits.push_back(' ');
        digits += std::to_string(sample);
    }
    return digits;
}

// Writes the time axis as the first sequence, then one sequence per lead. The leads carry no times
// of their own: the n-th digit belongs to the n-th point of the axis. leads must be in the order
// of kLeadCodes, since one index picks both the code and the samples.
void putSequenceSet(XmlOut& out, const Leads& leads, double microvoltsPerUnit, const Clock& timeAxis) {
    const std::string increment = secondsText(kMillisecondsPerSample);
    out.open("component");
    out.open("sequenceSet");
    out.open("component");
    out.open("sequence");
    out.code(timeAxis.sequenceCode(), kActCode, "ActCode");
    // The axis is stored as a head and a step instead of a list: sample n lies at head + n *
    // increment, so at 2 ms sample 250 is 0.5 s after the head.
    if (timeAxis.start) {
        out.open("value", {{"xsi:type", "GLIST_TS"}});
        out.empty("head", {{"value", hl7Timestamp(*timeAxis.start, 0)}});
    } else {
        out.open("value", {{"xsi:type", "GLIST_PQ"}});
        out.empty("head", {{"value", "0"}, {"unit", "s"}});
    }
    out.empty("increment", {{"value", increment}, {"unit", "s"}});
    out.close();  // value
    out.close();  // sequence
    out.close();  // component
    char scale[32];
    std::snprintf(scale, sizeof scale, "%g", microvoltsPerUnit);
    for (std::size_t lead = 0; lead < kLeadCodes.size(); ++lead) {
        out.open("component");
        out.open("sequence");
        out.code(kLeadCodes[lead].mdcName, kMdc, "MDC");
        out.open("value", {{"xsi:type", "SLIST_PQ"}});
        out.empty("origin", {{"value", "0"}, {"unit", "uV"}});
        // A reader gets the voltage as origin + digit * scale: 400 at scale 1.25 is 500 uV. The
        // digits stay in raw units.
        out.empty("scale", {{"value", scale}, {"unit", "uV"}});
        out.element("digits", digitsOf(leads[lead]));
        out.close();  // value
        out.close();  // sequence
        out.close();  // component
    }
    out.close();  // sequenceSet
    out.close();  // component
}

void putBeats(XmlOut& out, const std::vector<Beat>& beats, const Clock& clock) {
    // Without beats the whole branch is left out, so no annotation set stands empty.
    if (beats.empty()) return;
    out.open("subjectOf");
    out.open("annotationSet");
    for (const Beat& beat : beats) {
        // Sample index to milliseconds from the start: beat.sample 250 gives 500.
        const long at = beat.sample * kMillisecondsPerSample;
        out.open("component");
        out.open("annotation");
        out.code("MDC_ECG_BEAT", kMdc, "MDC");
        // Other beats get no value: they are marked as beats, with nothing said about their kind.
        if (beat.dominant) {
            out.empty("value", {{"xsi:type", "CE"}, {"code", "MDC_ECG_BEAT_NORMAL"}, {"codeSystem", kMdc},
                                {"codeSystemName", "MDC"}});
        }
        out.open("support");
        out.open("supportingROI", {{"classCode", "ROIBND"}});
        out.code("ROIPS", kActCode);
        out.open("component");
        out.open("boundary");
        out.code(clock.sequenceCode(), kActCode, "ActCode");
        // A beat is a point, so low and high are equal. Half-open marks would make the interval
        // empty.
        clock.putInterval(out, at, at, false);
        out.close();  // boundary
        out.close();  // component
        out.close();  // supportingROI
        out.close();  // support
        out.close();  // annotation
        out.close();  // component
    }
    out.close();  // annotationSet
    out.close();  // subjectOf
}

// Nests the patient inside the trial elements that lead to it. The closes run in exact reverse of
// the opens.
void putSubject(XmlOut& out, const RecordContent& record) {
    out.open("componentOf");
    out.open("timepointEvent");
    out.open("componentOf");
    out.open("subjectAssignment");
    out.open("subject");
    out.open("trialSubject");
    // Code and name are free text from the record and go through xmlText, because a control
    // character would make the document ill-formed.
    out.empty("id", {{"root", recordUid(record.digest, "subject-ids")}, {"extension", xmlText(record.identity.patientCode)}});
    out.open("subjectDemographicPerson");
    out.element("name", xmlText(record.identity.patientName));
    out.close();  // subjectDemographicPerson
    out.close();  // trialSubject
    out.close();  // subject
    out.open("componentOf");
    out.open("clinicalTrial");
    out.empty("id", {{"root", recordUid(record.digest, "trial")}});
    out.close();  // clinicalTrial
    out.close();  // componentOf
    out.close();  // subjectAssignment
    out.close();  // componentOf
    out.close();  // timepointEvent
    out.close();  // componentOf
}

// The high end is the moment after the last sample and so is excluded: 5000 samples of 2 ms would
// end at 10000, with the last one taken at 9998. Without a date both ends are marked unknown, not
// left out.
void putEffectiveTime(XmlOut& out, const Clock& clock, long durationMs) {
    out.open("effectiveTime");
    if (clock.start) {
        out.empty("low", {{"value", hl7Timestamp(*clock.start, 0)}, {"inclusive", "true"}});
        out.empty("high", {{"value", hl7Timestamp(*clock.start, durationMs)}, {"inclusive", "false"}});
    } else {
        out.empty("low", {{"nullFlavor", "UNK"}});
        out.empty("high", {{"nullFlavor", "UNK"}});
    }
    out.close();
}

}  // namespace

// Returns an empty text and sets error when any write failed. The failure is looked at once, at
// the end, so the steps between need no checks.
std::string aecgDocument(const RecordContent& record, std::string& error) {
    const Clock clock{record.identity.start};
    const long durationMs = kRhythmSamples * kMillisecondsPerSample;
    XmlOut out;
    out.open("AnnotatedECG", {{"xmlns", "urn:hl7-org:v3"},
                              {"xmlns:xsi", "http://www.w3.org/2001/XMLSchema-instance"},
                              {"type", "Observation"}});
    out.empty("id", {{"root", recordUid(record.digest, "annotated-ecg")}});
    out.empty("code", {{"code", kResting12LeadEcg}, {"codeSystem", kCpt4}, {"codeSystemName", "CPT-4"}});
    out.open("effectiveTime");
    if (clock.start) {
        out.empty("center", {{"value", hl7Timestamp(*clock.start, 0)}});
    } else {
        out.empty("center", {{"nullFlavor", "UNK"}});
    }
    out.close();
    putSubject(out, record);

    out.open("component");
    out.open("series");
    out.empty("id", {{"root", recordUid(record.digest, "series")}});
    out.code("RHYTHM", kActCode, "ActCode");
    putEffectiveTime(out, clock, durationMs);
    putSequenceSet(out, record.rhythm, kRhythmMicrovoltsPerUnit, clock);
    putBeats(out, record.beats, clock);
    out.open("derivation");
    out.open("derivedSeries");
    out.empty("id", {{"root", recordUid(record.digest, "median-beat")}});
    out.code("REPRESENTATIVE_BEAT", kActCode, "ActCode");
    putEffectiveTime(out, clock, durationMs);
    // The default Clock starts the axis of the reference beats at 0 s even in a dated record. The
    // effective time above still spans the whole rhythm recording.
    putSequenceSet(out, record.reference, kReferenceMicrovoltsPerUnit, Clock{});
    out.close();  // derivedSeries
    out.close();  // derivation
    out.close();  // series
    out.close();  // component
    out.close();  // AnnotatedECG
    return out.finish(error);
}

OutputFiles aecgFiles(const RecordContent& record, const std::string& stem, std::string& error) {
    std::string document = aecgDocument(record, error);
    // Empty can only mean failure, as a finished document holds at least its XML declaration;
    // error is already set.
    if (document.empty()) return {};
    return {{stem + ".xml", std::move(document)}};
}

}  // namespace ecgplug::convert
