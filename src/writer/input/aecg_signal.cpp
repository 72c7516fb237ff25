/*
 * Reads the rhythm waveform of an HL7 aECG document into leads in microvolts, a sampling rate and
 * a few descriptive fields. libxml2 builds the whole tree first; one series is then chosen, its
 * sequences are turned into samples, and the subject and date fields are picked out last. The
 * small lookup helpers accept a null node and answer null or an empty string, so a long path can
 * be followed without a test at each step. What is kept is copied into strings and vectors,
 * because the tree is freed on return. A failure returns false with a message in `error`.
 */
#include "aecg_signal.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include "lead_codes.h"
#include "source_dates.h"

namespace ecgplug::writer {

namespace {

// 12 leads of 10 minutes at 2000 Hz, as for DICOM.
constexpr std::size_t kMostSamples = 16u * 1024 * 1024;
// Caps the leads separately from the samples, since a lead without digits uses up none of the
// sample allowance.
constexpr int kMostLeads = 64;

// libxml2 keeps the prefix of a declared namespace out of node->name, so a prefixed element
// matches by its local name; the namespace itself is not compared.
bool named(const xmlNode* node, const char* name) {
    return node != nullptr && node->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

// Looks at direct children only and takes the first match; later siblings of the same name are
// reached by the callers' own loops.
const xmlNode* child(const xmlNode* node, const char* name) {
    if (node == nullptr) return nullptr;
    for (const xmlNode* c = node->children; c != nullptr; c = c->next)
        if (named(c, name)) return c;
    return nullptr;
}

// child(child(node, a), b)... along a path of names split by '/'.
const xmlNode* descend(const xmlNode* node, const char* path) {
    std::string name;
    // The terminator is handled like a '/', so the last name is looked up too:
    // "subject/trialSubject" finds subject at the slash and trialSubject at the end. The first
    // name not found ends the walk with null.
    for (const char* p = path;; ++p) {
        if (*p == '/' || *p == '\0') {
            node = child(node, name.c_str());
            if (node == nullptr || *p == '\0') return node;
            name.clear();
        } else {
            name += *p;
        }
    }
}

// A missing attribute and an empty one both read as "", which lets callers test for emptiness
// alone.
std::string attribute(const xmlNode* node, const char* name) {
    if (node == nullptr) return "";
    for (const xmlAttr* a = node->properties; a != nullptr; a = a->next)
        if (std::strcmp(reinterpret_cast<const char*>(a->name), name) == 0 && a->children != nullptr &&
            a->children->type == XML_TEXT_NODE && a->children->content != nullptr)
            return reinterpret_cast<const char*>(a->children->content);
    return "";
}

// The element's own text: its text and CDATA children, never an entity's.
std::string ownText(const xmlNode* node) {
    std::string text;
    if (node == nullptr) return text;
    for (const xmlNode* c = node->children; c != nullptr; c = c->next)
        if ((c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) && c->content != nullptr)
            text += reinterpret_cast<const char*>(c->content);
    return text;
}

// The spelling is exact in case, and no unit at all means microvolts. On false, factor is left as
// it was.
bool toMicrovolts(const std::string& units, double& factor) {
    if (units == "uV" || units.empty()) factor = 1.0;
    else if (units == "mV") factor = 1e3;
    else if (units == "V") factor = 1e6;
    else return false;
    return true;
}

bool numberIn(const std::string& text, double& value) {
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    // Text after the number is ignored, while no number, an infinity, a NaN or an overflow is
    // refused. value is overwritten even then, so it counts only on true.
    return end != text.c_str() && std::isfinite(value);
}

// A physical quantity element: value="2.5" unit="uV", in microvolts.
bool quantity(const xmlNode* node, double& microvolts) {
    double factor = 1.0;
    if (node == nullptr || !numberIn(attribute(node, "value"), microvolts) || !toMicrovolts(attribute(node, "unit"), factor))
        return false;
    microvolts *= factor;
    return true;
}

// Each sample is origin + scale * digit: with origin 0 and a scale of 2.5 uV, the digit -40
// becomes -100 microvolts. `room` is how many samples this lead may still add.
bool readLead(const xmlNode* value, const std::string& lead, std::size_t room, std::vector<double>& samples,
              std::string& error) {
    double origin = 0.0, scale = 1.0;
    const xmlNode* originNode = child(value, "origin");
    // The origin may be absent and is then 0, but one that is present must be readable; the scale
    // is required.
    if ((originNode != nullptr && !quantity(originNode, origin)) || !quantity(child(value, "scale"), scale)) {
        error = "lead " + lead + ": origin or scale missing or not in uV, mV or V";
        return false;
    }
    const std::string digits = ownText(child(value, "digits"));
    const char* p = digits.c_str();
    samples.clear();
    for (;;) {
        char* end = nullptr;
        // strtol sets errno on overflow but never clears it, so an old ERANGE would otherwise be
        // blamed on this sample.
        errno = 0;
        const long digit = std::strtol(p, &end, 10);
        if (end == p) break;
        // Breaking here leaves p at the start of the bad token, which the check after the loop
        // then finds and reports.
        if (*end != '\0' && std::isspace(static_cast<unsigned char>(*end)) == 0) break;  // "2.5", "3x"
        if (errno == ERANGE) {
            error = "lead " + lead + ": sample " + std::to_string(samples.size() + 1) + " out of range";
            return false;
        }
        if (samples.size() == room) {
            error = "lead " + lead + ": far more samples than an ECG holds";
            return false;
        }
        samples.push_back(origin + scale * static_cast<double>(digit));
        p = end;
    }
    while (std::isspace(static_cast<unsigned char>(*p)) != 0) ++p;
    // Past the trailing blanks, only a token the loop refused can remain. For "10 20 2.5" two
    // samples are stored, so the message names sample 3.
    if (*p != '\0') {
        error = "lead " + lead + ": sample " + std::to_string(samples.size() + 1) + " is not a whole number";
        return false;
    }
    return true;
}

// 0 stands for no usable increment, whether absent, not positive or in another unit; readSeries
// turns it into an error. An increment of 2 ms gives 0.002.
double secondsPerSample(const xmlNode* increment) {
    double step = 0.0;
    if (increment == nullptr || !numberIn(attribute(increment, "value"), step) || !(step > 0.0)) return 0.0;
    const std::string unit = attribute(increment, "unit");
    if (unit == "ms") return step / 1000.0;
    return unit == "s" || unit.empty() ? step : 0.0;
}

// A series coded RHYTHM wins wherever it stands; failing that, the first series of any code is
// taken. root must not be null.
const xmlNode* rhythmSeries(const xmlNode* root) {
    const xmlNode* first = nullptr;
    for (const xmlNode* c = root->children; c != nullptr; c = c->next) {
        const xmlNode* series = named(c, "component") ? child(c, "series") : nullptr;
        if (series == nullptr) continue;
        if (attribute(child(series, "code"), "code") == "RHYTHM") return series;
        if (first == nullptr) first = series;
    }
    return first;
}

bool readSeries(const xmlNode* series, SignalInput& input, std::string& error) {
    input.leads.clear();
    input.leadNames.clear();
    double step = 0.0;
    for (const xmlNode* c = series->children; c != nullptr; c = c->next) {
        const xmlNode* set = named(c, "component") ? child(c, "sequenceSet") : nullptr;
        for (const xmlNode* s = set == nullptr ? nullptr : set->children; s != nullptr; s = s->next) {
            const xmlNode* sequence = named(s, "component") ? child(s, "sequence") : nullptr;
            const std::string code = attribute(child(sequence, "code"), "code");
            const xmlNode* value = child(sequence, "value");
            // The time sequence may stand before or after the leads of its set, because step is
            // used only once the loops are done.
            if (code == "TIME_ABSOLUTE" || code == "TIME_RELATIVE") {
                step = secondsPerSample(child(value, "increment"));
                continue;
            }
            const std::string lead = leadFromAecgCode(code);
            if (lead.empty()) continue;
            if (input.leads.size() == kMostLeads) {
                error = "more than " + std::to_string(kMostLeads) + " leads";
                return false;
            }
            std::vector<double> samples;
            // Counts every earlier lead as long as the first. Twelve leads of 1200000 samples use
            // 14400000 of the 16777216, leaving 2377216; the min below keeps the unsigned
            // subtraction from wrapping.
            const std::size_t used = input.leads.size() * (input.leads.empty() ? 0 : input.leads.front().size());
            if (!readLead(value, lead, kMostSamples - std::min(used, kMostSamples), samples, error)) return false;
            // leads and leadNames grow together, so the same index means the same lead in both.
            input.leads.push_back(std::move(samples));
            input.leadNames.push_back(lead);
        }
        if (!input.leads.empty()) break;  // the first set with leads; another is another recording
    }
    if (input.leads.empty()) {
        error = "the rhythm series holds no MDC_ECG_LEAD_ sequence";
        return false;
    }
    if (!(step > 0.0)) {
        error = "the rhythm series has no time sequence with an increment in s or ms";
        return false;
    }
    // A step of 0.002 s gives 500 samples per second; the test above has ruled out a division by
    // zero.
    input.samplesPerSecond = 1.0 / step;
    return true;
}

// Nothing here can fail the read: an absent element just leaves its field empty or its note out.
void readFields(const xmlNode* root, const xmlNode* series, SourceFields& fields) {
    const xmlNode* assignment = descend(root, "componentOf/timepointEvent/componentOf/subjectAssignment");
    const xmlNode* subject = descend(assignment, "subject/trialSubject");
    const xmlNode* person = child(subject, "subjectDemographicPerson");
    fields.id = attribute(child(subject, "id"), "extension");
    fields.name = ownText(child(person, "name"));
    const xmlNode* when = child(root, "effectiveTime");
    // The recording time is the first of three that is present: the document's centre time, its
    // low time, then the low time of the chosen series.
    std::string time = attribute(child(when, "center"), "value");
    if (time.empty()) time = attribute(child(when, "low"), "value");
    if (time.empty()) time = attribute(descend(series, "effectiveTime/low"), "value");
    fields.dateTime = dateTimeFromDigits(time);
    fields.notes.clear();
    const auto note = [&](const char* label, const std::string& value) {
        if (!value.empty()) fields.notes.push_back(std::string(label) + ": " + value);
    };
    note("Sex", attribute(child(person, "administrativeGenderCode"), "code"));
    note("Birth date", dateTimeFromDigits(attribute(child(person, "birthTime"), "value")));
    note("Trial", attribute(descend(assignment, "componentOf/clinicalTrial/id"), "extension"));
    note("Visit", attribute(descend(root, "componentOf/timepointEvent/code"), "code"));
}

struct DocumentFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};

// Freeing a parser context does not free the document it produced, so the two have separate
// owners.
struct ContextFree {
    void operator()(xmlParserCtxt* context) const { xmlFreeParserCtxt(context); }
};

}  // namespace

// Only a quick look at the first character after an optional UTF-8 byte order mark and blanks, so
// any markup passes; whether it is an aECG is settled by readAecgWaveform.
bool looksLikeXml(const unsigned char* bytes, std::size_t size) {
    std::size_t at = size >= 3 && std::memcmp(bytes, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
    while (at < size && (bytes[at] == ' ' || bytes[at] == '\t' || bytes[at] == '\n' || bytes[at] == '\r')) ++at;
    return at < size && bytes[at] == '<';
}

// input is complete only when this returns true; a failure part way through the leads can leave
// some of them in it.
bool readAecgWaveform(const unsigned char* bytes, std::size_t size, SignalInput& input, std::string& error) {
    // Once, before any thread parses: libxml2 sets up its tables here.
    static const bool initialised = (xmlInitParser(), true);
    (void)initialised;
    // The parser takes the size as an int, so a larger one would not survive the cast below.
    if (size > static_cast<std::size_t>(INT32_MAX)) {
        error = "too large for an aECG file";
        return false;
    }
    const std::unique_ptr<xmlParserCtxt, ContextFree> context(xmlNewParserCtxt());
    if (context == nullptr) {
        error = "cannot start the XML parser";
        return false;
    }
    // No network, no entity substitution, no DTD loading; errors kept, not printed.
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    const std::unique_ptr<xmlDoc, DocumentFree> doc(xmlCtxtReadMemory(
        context.get(), reinterpret_cast<const char*>(bytes), static_cast<int>(size), nullptr, nullptr, options));
    if (doc == nullptr) {
        const xmlError* last = xmlCtxtGetLastError(context.get());
        std::string why = last != nullptr && last->message != nullptr ? last->message : "unreadable";
        while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
        error = "not well-formed XML" + (last != nullptr ? " (line " + std::to_string(last->line) + ")" : std::string()) +
                ": " + why;
        return false;
    }
    // Checked before any content is read: with no declaration there are no custom entities, whose
    // text ownText would leave out.
    if (doc->intSubset != nullptr || doc->extSubset != nullptr) {
        error = "a document type declaration; an aECG file has none (entities are not read)";
        return false;
    }
    const xmlNode* root = xmlDocGetRootElement(doc.get());
    // named also refuses a null root, so from here on root can be dereferenced, as rhythmSeries
    // does.
    if (!named(root, "AnnotatedECG")) {
        error = std::string("not an HL7 aECG: the root element is ") +
                (root != nullptr ? reinterpret_cast<const char*>(root->name) : "missing") + ", not AnnotatedECG";
        return false;
    }
    const xmlNode* series = rhythmSeries(root);
    if (series == nullptr) {
        error = "no series: the aECG holds no waveforms";
        return false;
    }
    if (!readSeries(series, input, error)) return false;
    readFields(root, series, input.fields);
    // readLead has already applied each lead's own unit, so whatever the file used, the samples
    // are in microvolts here.
    input.units = SignalUnits::Microvolts;
    input.firstRow = 1;
    input.rowWord = "sample";
    return true;
}

}  // namespace ecgplug::writer
