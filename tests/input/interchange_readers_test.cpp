// The DICOM waveform and HL7 aECG readers, the lead codes and recording times
// they share, and the facts a WFDB header gives. The fixtures are written by
// tests/interchange/make_fixtures.py, whose comment gives their samples.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "writer/input/aecg_signal.h"
#include "writer/input/dicom_signal.h"
#include "writer/input/lead_codes.h"
#include "writer/input/source_dates.h"
#include "writer/input/wfdb_signal.h"

namespace {

using ecgplug::writer::SignalInput;

const std::vector<std::string> kFixtureOrder = {"V6", "aVR", "I", "V3", "III", "II", "V1", "aVF", "V5", "aVL", "V2", "V4"};

// Binary mode keeps line ends from being converted. A file that cannot be opened gives an empty
// vector and no failure here; the tests notice it at their first check of the bytes.
std::vector<unsigned char> fixture(const char* name) {
    std::ifstream in(std::filesystem::path(ECGPLUG_SOURCE_DIR) / "tests" / "fixtures" / "interchange" / name,
                     std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool readDicom(const std::vector<unsigned char>& bytes, SignalInput& input, std::string& error) {
    return ecgplug::writer::readDicomWaveform(bytes.data(), bytes.size(), input, error);
}

// The length is passed along, so the reader gets exactly the text, and the empty document of the
// refusal test arrives with size 0.
bool readAecg(const std::string& text, SignalInput& input, std::string& error) {
    return ecgplug::writer::readAecgWaveform(reinterpret_cast<const unsigned char*>(text.data()), text.size(), input,
                                             error);
}

// Raw sample n of lead k is (k + 1) * 10 + n. With an offset of 5 the first sample of V6 is 2.5 *
// (10 - 20) + 5 = -20 and the last of V4 is 2.5 * (159 - 20) + 5 = 352.5 microvolts. A failed
// ASSERT leaves only this helper, so the calling test goes on with its checks.
void expectFixtureSamples(const SignalInput& input, double offset) {
    ASSERT_EQ(input.leadNames, kFixtureOrder);
    EXPECT_DOUBLE_EQ(input.samplesPerSecond, 500.0);
    EXPECT_EQ(input.units, ecgplug::writer::SignalUnits::Microvolts);
    // Each lead has its own base value, so samples put under the wrong lead name do not match.
    for (std::size_t k = 0; k < input.leads.size(); ++k) {
        ASSERT_EQ(input.leads[k].size(), 40u) << k;
        for (std::size_t n = 0; n < 40; ++n)
            ASSERT_DOUBLE_EQ(input.leads[k][n], 2.5 * (static_cast<double>((k + 1) * 10 + n) - 20) + offset) << k << "," << n;
    }
}

TEST(DicomWaveform, ReadsTheRhythmGroupByLeadCodeWithSensitivityAndBaseline) {
    // The three files differ in how the data is encoded, and one set of expectations holds for all
    // of them. A byte order or header form read wrongly shows up as other samples or fields.
    for (const char* name : {"short-12lead.dcm", "short-12lead-implicit.dcm", "short-12lead-big-endian.dcm"}) {
        SCOPED_TRACE(name);
        const auto bytes = fixture(name);
        ASSERT_TRUE(ecgplug::writer::looksLikeDicom(bytes.data(), bytes.size()));
        SignalInput input;
        std::string error;
        ASSERT_TRUE(readDicom(bytes, input, error)) << error;
        expectFixtureSamples(input, 5.0);  // the rhythm's 40 samples, not the median beat's 10
        // The name keeps the caret that DICOM puts between family and given name, whereas the
        // dates are brought to the form with dashes. Sex and birth date have no field of their own
        // here and arrive as notes.
        EXPECT_EQ(input.fields.id, "P-1");
        EXPECT_EQ(input.fields.name, "Doe^Jane");
        EXPECT_EQ(input.fields.dateTime, "2020-05-05T09:49:17");
        EXPECT_EQ(input.fields.notes, (std::vector<std::string>{"Sex: F", "Birth date: 1950-01-01"}));
    }
}

TEST(DicomWaveform, RefusesDamagedTruncatedAndCompressedFiles) {
    const auto whole = fixture("short-12lead.dcm");
    ASSERT_GT(whole.size(), 1000u);
    std::vector<unsigned char> compressed = whole;
    // The array ends in a zero that the file need not have at this place, so the search runs over
    // strlen characters only.
    const char plain[] = "1.2.840.10008.1.2.1";  // explicit little endian, in the file meta
    const auto at = std::search(compressed.begin(), compressed.end(), plain, plain + std::strlen(plain));
    // The next statement writes through the iterator, which must not happen at the end of the
    // vector.
    ASSERT_NE(at, compressed.end());
    *(at + static_cast<long>(std::strlen(plain)) - 1) = '5';  // ...1.2.5: RLE, an encapsulated syntax
    // A DICOM file starts with 128 free bytes, then the four letters DICM. Without the first 128
    // the letters stand at the very start, where they do not count.
    std::vector<unsigned char> noPreamble(whole.begin() + 128, whole.end());
    // The cut lengths follow from that layout. 130 bytes end after two of the four letters, so the
    // file is not recognised at all, while 200 bytes lie past the 132 of preamble and letters, so
    // it is recognised and then found damaged.
    const struct {
        const char* name;
        std::vector<unsigned char> bytes;
        const char* fragment;
    } cases[] = {
        {"empty", {}, "not a DICOM file"},
        {"the preamble alone", std::vector<unsigned char>(whole.begin(), whole.begin() + 130), "not a DICOM file"},
        {"no preamble", noPreamble, "not a DICOM file"},
        {"cut in the file meta", std::vector<unsigned char>(whole.begin(), whole.begin() + 200), "damaged or truncated DICOM"},
        {"cut in the waveform data", std::vector<unsigned char>(whole.begin(), whole.end() - 100), "damaged or truncated DICOM"},
        {"an encapsulated transfer syntax", compressed, "transfer syntax 1.2.840.10008.1.2.5 is not one that carries waveforms"},
    };
    for (const auto& c : cases) {
        // Input and error are new in each round, so a message left by an earlier case cannot
        // satisfy a later one.
        SignalInput input;
        std::string error;
        EXPECT_FALSE(readDicom(c.bytes, input, error)) << c.name;
        EXPECT_NE(error.find(c.fragment), std::string::npos) << c.name << " -> " << error;
    }
}

// The first argument goes in front of the root element, the place where a document type
// declaration stands, and the second becomes the content of the sequence set. Both go in as raw
// markup without escaping, which lets the callers build broken documents.
std::string aecgWith(const std::string& before, const std::string& series) {
    return before + R"(<AnnotatedECG xmlns="urn:hl7-org:v3"><component><series><code code="RHYTHM"/>)"
                    R"(<component><sequenceSet>)" + series + "</sequenceSet></component></series></component></AnnotatedECG>";
}

// The argument is a complete increment element. Its value is the time between two samples, from
// which the reader gets the rate.
std::string timeSequence(const char* increment) {
    return std::string(R"(<component><sequence><code code="TIME_ABSOLUTE"/><value><head value="20200101"/>)") + increment +
           "</value></sequence></component>";
}

// The value argument holds the origin, scale and digits elements as markup, so a case can leave
// one out or give it a wrong unit.
std::string leadSequence(const char* code, const char* value) {
    return std::string(R"(<component><sequence><code code=")") + code + R"("/><value>)" + value + "</value></sequence></component>";
}

TEST(AecgDocument, ReadsTheRhythmSeriesByLeadCodeWithOriginAndScale) {
    const auto bytes = fixture("short-aecg.xml");
    const std::string text(bytes.begin(), bytes.end());
    ASSERT_TRUE(ecgplug::writer::looksLikeXml(bytes.data(), bytes.size()));
    SignalInput input;
    std::string error;
    ASSERT_TRUE(readAecg(text, input, error)) << error;
    // The formula is the one of the DICOM files with an offset of 10 in place of 5, so the first
    // sample of V6 is -15 microvolts.
    expectFixtureSamples(input, 10.0);
    EXPECT_EQ(input.fields.id, "SBJ-9");
    EXPECT_EQ(input.fields.name, "Roe");
    EXPECT_EQ(input.fields.dateTime, "2021-03-04T05:06:07");
    EXPECT_EQ(input.fields.notes, (std::vector<std::string>{"Sex: F"}));
}

TEST(AecgDocument, TakesMillisecondsAndMillivolts) {
    SignalInput input;
    std::string error;
    // An increment of 4 ms gives 1000 / 4 = 250 samples per second. The line break inside the
    // digits checks that any white space separates the numbers.
    const std::string text = aecgWith("", timeSequence(R"(<increment value="4" unit="ms"/>)") +
                                              leadSequence("MDC_ECG_LEAD_II", R"(<origin value="0.5" unit="mV"/><scale value="0.01" unit="mV"/><digits>1 -2
 3</digits>)") + leadSequence("MDC_ECG_LEAD_V7", R"(<scale value="1" unit="uV"/><digits>9 9 9</digits>)"));
    ASSERT_TRUE(readAecg(text, input, error)) << error;
    EXPECT_DOUBLE_EQ(input.samplesPerSecond, 250.0);
    ASSERT_EQ(input.leadNames, (std::vector<std::string>{"II"}));  // V7 is no lead a record takes
    ASSERT_EQ(input.leads[0].size(), 3u);
    // An origin of 0.5 mV is 500 uV and a step of 0.01 mV is 10 uV, so the digits 1, -2 and 3
    // become 510, 480 and 530.
    EXPECT_DOUBLE_EQ(input.leads[0][0], 510.0);
    EXPECT_DOUBLE_EQ(input.leads[0][1], 480.0);
    EXPECT_DOUBLE_EQ(input.leads[0][2], 530.0);
}

TEST(AecgDocument, RefusesHostileAndBrokenDocuments) {
    const std::string time = timeSequence(R"(<increment value="0.002" unit="s"/>)");
    const std::string lead = leadSequence("MDC_ECG_LEAD_I", R"(<scale value="1" unit="uV"/><digits>1 2 3</digits>)");
    // This document has both a time sequence and a lead. Most cases below change or drop one part
    // of it, so the message has to come from that part.
    const std::string good = aecgWith("", time + lead);
    // A declaration is refused in each of its three forms, whether it defines entities inside the
    // document, points an entity at a file or names an outside DTD. In the messages samples count
    // from 1, so in "1 2.5 3" the fraction is sample 2. The number of twenty nines is larger than
    // 64 bits can hold.
    const std::pair<std::string, const char*> cases[] = {
        {aecgWith(R"(<!DOCTYPE AnnotatedECG [<!ENTITY a "aaaa"><!ENTITY b "&a;&a;&a;&a;">]>)", time + lead),
         "a document type declaration"},
        {aecgWith(R"(<!DOCTYPE AnnotatedECG [<!ENTITY x SYSTEM "file:///etc/hostname">]>)", time + lead),
         "a document type declaration"},
        {aecgWith(R"(<!DOCTYPE AnnotatedECG SYSTEM "http://example.invalid/aecg.dtd">)", time + lead),
         "a document type declaration"},
        {good.substr(0, good.size() / 2), "not well-formed XML (line 1)"},
        {"", "not well-formed XML"},
        {"<svg/>", "the root element is svg, not AnnotatedECG"},
        {R"(<AnnotatedECG xmlns="urn:hl7-org:v3"/>)", "no series"},
        {aecgWith("", time), "holds no MDC_ECG_LEAD_ sequence"},
        {aecgWith("", lead), "no time sequence with an increment"},
        {aecgWith("", timeSequence(R"(<increment value="-1" unit="s"/>)") + lead), "no time sequence with an increment"},
        {aecgWith("", time + leadSequence("MDC_ECG_LEAD_I", "<digits>1 2</digits>")), "lead I: origin or scale missing"},
        {aecgWith("", time + leadSequence("MDC_ECG_LEAD_I", R"(<scale value="1" unit="furlong"/><digits>1</digits>)")),
         "not in uV, mV or V"},
        {aecgWith("", time + leadSequence("MDC_ECG_LEAD_I", R"(<scale value="1" unit="uV"/><digits>1 2.5 3</digits>)")),
         "lead I: sample 2 is not a whole number"},
        {aecgWith("", time + leadSequence("MDC_ECG_LEAD_I", R"(<scale value="1" unit="uV"/><digits>1 99999999999999999999</digits>)")),
         "lead I: sample 2 out of range"},
    };
    for (const auto& [text, fragment] : cases) {
        SignalInput input;
        std::string error;
        EXPECT_FALSE(readAecg(text, input, error)) << text;
        // The message is searched for a fragment only, so its remaining words may change without
        // breaking the test.
        EXPECT_NE(error.find(fragment), std::string::npos) << text << " -> " << error;
    }
}

TEST(LeadCodes, NamesTheLeadsOfBothCodeTablesAndOfMeanings) {
    using ecgplug::writer::leadFromDicomCode;
    // An empty lead means that the code names none a record takes. The cases with a known scheme
    // have an empty meaning, so the number alone decides; 9 and 65 lie just past the two runs of
    // numbers. With the local scheme the meaning decides, in any letter case.
    const struct {
        const char* scheme;
        const char* value;
        const char* meaning;
        const char* lead;
    } cases[] = {
        {"SCPECG", "5.6.3-9-1", "", "I"},       {"SCPECG", "5.6.3-9-8", "", "V6"},
        {"SCPECG", "5.6.3-9-61", "", "III"},    {"SCPECG", "5.6.3-9-64", "", "aVF"},
        {"SCPECG", "5.6.3-9-9", "", ""},        {"SCPECG", "5.6.3-9-", "", ""},
        {"MDC", "2:2", "", "II"},               {"MDC", "2:62", "", "aVR"},
        {"MDC", "2:65", "", ""},                {"99LOCAL", "X", "Lead I (Einthoven)", "I"},
        {"99LOCAL", "X", "Lead avl", "aVL"},    {"99LOCAL", "X", "Lead V7", ""},
        {"99LOCAL", "X", "Respiration", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(leadFromDicomCode(c.scheme, c.value, c.meaning), c.lead) << c.scheme << " " << c.value << " " << c.meaning;
    EXPECT_EQ(ecgplug::writer::leadFromAecgCode("MDC_ECG_LEAD_AVR"), "aVR");
    EXPECT_EQ(ecgplug::writer::leadFromAecgCode("MDC_ECG_LEAD_V3"), "V3");
    // V3R starts like V3 but is another lead, so matching only the start of the code would be
    // wrong.
    EXPECT_EQ(ecgplug::writer::leadFromAecgCode("MDC_ECG_LEAD_V3R"), "");
    EXPECT_EQ(ecgplug::writer::leadFromAecgCode("TIME_ABSOLUTE"), "");
}

TEST(SourceDates, BringsEverySourcesFormToOne) {
    using ecgplug::writer::dateTimeFromDigits;
    using ecgplug::writer::dateTimeFromWfdb;
    EXPECT_EQ(dateTimeFromDigits("20200505094917"), "2020-05-05T09:49:17");
    // A fraction of a second is cut off and not rounded, here and in the time given as a separate
    // argument.
    EXPECT_EQ(dateTimeFromDigits("20021122091000.000"), "2002-11-22T09:10:00");
    // Missing seconds become 00, whereas a date without a time, as in 19530508, stays a bare date.
    EXPECT_EQ(dateTimeFromDigits("200211220737"), "2002-11-22T07:37:00");
    EXPECT_EQ(dateTimeFromDigits("20130125", "105919.123"), "2013-01-25T10:59:19");
    EXPECT_EQ(dateTimeFromDigits("19530508"), "1953-05-08");
    EXPECT_EQ(dateTimeFromDigits("20210229"), "");  // no such day
    EXPECT_EQ(dateTimeFromDigits("20200229"), "2020-02-29");
    EXPECT_EQ(dateTimeFromDigits("2020050"), "");
    // The hour 25 makes the whole result empty, although the date alone would be valid.
    EXPECT_EQ(dateTimeFromDigits("20200505", "2561"), "");
    EXPECT_EQ(dateTimeFromWfdb("05/05/2020", "09:49:17"), "2020-05-05T09:49:17");
    EXPECT_EQ(dateTimeFromWfdb("05-May-2020", "9:49:17"), "2020-05-05T09:49:17");
    EXPECT_EQ(dateTimeFromWfdb("05-mAY-2020", "09:49"), "2020-05-05T09:49:00");
    // The first number is the day: April has 30 days, so the 31st is refused.
    EXPECT_EQ(dateTimeFromWfdb("31/04/2020", "09:49:17"), "");
    // Month names are the English abbreviations in any letter case, and Mai is none of them.
    EXPECT_EQ(dateTimeFromWfdb("05-Mai-2020", "09:49:17"), "");
    EXPECT_EQ(dateTimeFromWfdb("", ""), "");
}

TEST(WfdbHeaderFields, GivesTheRecordNameBaseTimeAndComments) {
    // The folder is removed at the end of the test, which a failed ASSERT does not reach. A folder
    // left behind does no harm, as create_directories accepts an existing one and the files are
    // overwritten.
    const auto folder = std::filesystem::temp_directory_path() /
                        ("ecgplug-wfdb-fields-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    std::filesystem::create_directories(folder);
    // Four zero bytes are two 16-bit samples, the count the headers below announce. The stream is
    // a temporary, so the file is closed before anything reads it.
    std::ofstream(folder / "r.dat", std::ios::binary) << std::string(4, '\0');
    // Comments are kept in file order, from before and after the signal lines, without the # and
    // the spaces behind it, and an empty one gives no note. Time and date may come in either
    // order. The record name loses its .mat ending, while the samples still come from the file
    // that the signal line names.
    const struct {
        const char* header;
        const char* id;
        const char* dateTime;
        std::vector<std::string> notes;
    } cases[] = {
        {"# Age: 78\nr 1 500 2 09:49:17 05/05/2020\nr.dat 16 1000 16 0 0 0 0 I\n#Sex: Male\n", "r", "2020-05-05T09:49:17",
         {"Age: 78", "Sex: Male"}},
        {"E07500.mat 1 500 2 05-May-2020 09:49:17\nr.dat 16 1000 16 0 0 0 0 I\n", "E07500", "2020-05-05T09:49:17", {}},
        {"r 1 500 2\nr.dat 16 1000 16 0 0 0 0 I\n", "r", "", {}},
        {"r 1 500\nr.dat 16 1000 16 0 0 0 0 I\n#\n", "r", "", {}},
    };
    for (const auto& c : cases) {
        // Opening the file again empties it, so each header replaces the one before.
        std::ofstream(folder / "r.hea") << c.header;
        SignalInput input;
        std::string error;
        ASSERT_TRUE(ecgplug::writer::readWfdbRecord((folder / "r.hea").string(), input, error)) << c.header << error;
        EXPECT_EQ(input.fields.id, c.id) << c.header;
        EXPECT_EQ(input.fields.dateTime, c.dateTime) << c.header;
        EXPECT_EQ(input.fields.notes, c.notes) << c.header;
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
