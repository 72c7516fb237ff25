/*
 * Reads a DICOM waveform object from memory into leads in microvolts. readDicomWaveform checks the
 * signature and the lengths before dcmtk parses anything, then pickGroup chooses one multiplex
 * group, readGroup scales its samples through the Channel definitions, and readFields collects the
 * patient and study details. The item pointers in between belong to the parsed file, so all
 * extraction happens while that object is alive. Every check that can fail comes before the first
 * write to input, so a false return leaves it unchanged.
 */
#include "dicom_signal.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcistrmb.h>
#include <dcmtk/dcmdata/dcsequen.h>
#include <dcmtk/oflog/oflog.h>

#include "dicom_lengths.h"
#include "lead_codes.h"
#include "source_dates.h"

namespace ecgplug::writer {

namespace {

// The "DICM" signature starts right after this many bytes.
constexpr std::size_t kPreambleLength = 128;
// Channels are capped as well as samples, since each one costs a definition and a vector of its
// own.
constexpr unsigned kMostChannels = 64;
// 12 leads of 10 minutes at 2000 Hz: far beyond any ECG, short of what would
// take the machine's memory.
constexpr std::uint64_t kMostSamples = 16u * 1024 * 1024;

// An absent or unreadable attribute gives an empty string, so callers cannot tell it from an empty
// one and treat both as not stated.
std::string text(DcmItem& item, const DcmTagKey& tag) {
    OFString value;
    if (item.findAndGetOFStringArray(tag, value).bad()) return "";
    return value.c_str();
}

bool number(DcmItem& item, const DcmTagKey& tag, double& value) {
    Float64 read = 0.0;
    // On failure value keeps what the caller put there, which is how optional attributes get their
    // defaults.
    if (item.findAndGetFloat64(tag, read).bad() || !std::isfinite(read)) return false;
    value = read;
    return true;
}

// The linear scaling of one channel: microvolts = raw * factor + offset.
struct Channel {
    std::string lead;
    double factor = 1.0;    // microvolts per sample step
    double offset = 0.0;    // microvolts added
};

bool unitsToMicrovolts(const std::string& units, double& factor) {
    // The second spelling is the micro sign in UTF-8, which is why the dataset is converted to
    // UTF-8 before any channel is read.
    if (units == "uV" || units == "\xC2\xB5V") factor = 1.0;
    else if (units == "mV") factor = 1e3;
    else if (units == "V") factor = 1e6;
    else return false;
    return true;
}

bool readChannel(DcmItem& definition, std::size_t index, Channel& channel, std::string& error) {
    // Channels are counted from 1 in messages and from 0 in the code.
    const std::string where = "channel " + std::to_string(index + 1);
    // A missing source is no error: lead stays empty and readGroup falls back to a numbered name.
    DcmItem* source = nullptr;
    if (definition.findAndGetSequenceItem(DCM_ChannelSourceSequence, source, 0).good() && source != nullptr)
        channel.lead = leadFromDicomCode(text(*source, DCM_CodingSchemeDesignator), text(*source, DCM_CodeValue),
                                         text(*source, DCM_CodeMeaning));
    double sensitivity = 1.0, correction = 1.0, baseline = 0.0;
    // Without a sensitivity the samples have no physical size, so there is no default for it,
    // unlike the correction and the baseline.
    if (!number(definition, DCM_ChannelSensitivity, sensitivity)) {
        error = where + ": no channel sensitivity";
        return false;
    }
    DcmItem* units = nullptr;
    double toMicrovolts = 1.0;
    if (definition.findAndGetSequenceItem(DCM_ChannelSensitivityUnitsSequence, units, 0).bad() || units == nullptr ||
        !unitsToMicrovolts(text(*units, DCM_CodeValue), toMicrovolts)) {
        error = where + ": sensitivity units not uV, mV or V";
        return false;
    }
    // Both results are ignored on purpose: an absent correction stays 1 and an absent baseline 0.
    number(definition, DCM_ChannelSensitivityCorrectionFactor, correction);
    number(definition, DCM_ChannelBaseline, baseline);
    // The baseline is in the sensitivity's units, corrected as the samples are.
    channel.factor = sensitivity * correction * toMicrovolts;
    // With a sensitivity of 0.005 mV, a correction of 1 and a baseline of 0.1 mV, the factor is 5
    // and the offset 100, so a raw 20 becomes 200 microvolts.
    channel.offset = baseline * correction * toMicrovolts;
    return true;
}

// One multiplex group and its size. The item is borrowed from the dataset; a null one means that
// none has been chosen yet.
struct Group {
    DcmItem* item = nullptr;
    unsigned channels = 0;
    unsigned long samples = 0;
    double rate = 0.0;
};

// The group holding the longest recording: the rhythm, not the median beats.
bool pickGroup(DcmDataset& dataset, Group& chosen, std::string& error) {
    DcmSequenceOfItems* groups = nullptr;
    if (dataset.findAndGetSequence(DCM_WaveformSequence, groups).bad() || groups == nullptr || groups->card() == 0) {
        error = "no waveform sequence (5400,0100): not a DICOM waveform";
        return false;
    }
    for (unsigned long i = 0; i < groups->card(); ++i) {
        DcmItem* item = groups->getItem(i);
        Uint16 channels = 0;
        Uint32 samples = 0;
        double rate = 0.0;
        // A group that lacks a count or a usable rate is passed over, not reported, so one bad
        // group does not spoil a file that has a good one. The test for a positive rate also
        // protects the division below.
        if (item == nullptr || item->findAndGetUint16(DCM_NumberOfWaveformChannels, channels).bad() ||
            item->findAndGetUint32(DCM_NumberOfWaveformSamples, samples).bad() || !number(*item, DCM_SamplingFrequency, rate) ||
            channels == 0 || samples == 0 || !(rate > 0.0))
            continue;
        // Duration is compared, not the number of samples: 5000 samples at 500 Hz last 10 s and
        // beat 8000 at 1000 Hz, which last 8 s. On a tie the earlier group stays.
        if (chosen.item == nullptr || static_cast<double>(samples) / rate > static_cast<double>(chosen.samples) / chosen.rate) chosen = {item, channels, samples, rate};
    }
    if (chosen.item == nullptr) error = "no multiplex group with channels, samples and a sampling frequency";
    return chosen.item != nullptr;
}

bool readGroup(const Group& group, SignalInput& input, std::string& error) {
    DcmItem& item = *group.item;
    if (group.channels > kMostChannels) {
        error = std::to_string(group.channels) + " channels in a group; an ECG has at most " + std::to_string(kMostChannels);
        return false;
    }
    // Both counts come from the file, so the product is taken in 64 bits, where it cannot wrap,
    // and is checked before any memory is set aside for it. The limit is 16,777,216 values over
    // all channels together, not for each one.
    if (static_cast<std::uint64_t>(group.channels) * group.samples > kMostSamples) {
        error = std::to_string(group.channels) + " channels of " + std::to_string(group.samples) +
                " samples are far more than an ECG holds";
        return false;
    }
    Uint16 bits = 0;
    // If the attribute is missing, bits stays 0 and the format check below refuses the group.
    item.findAndGetUint16(DCM_WaveformBitsAllocated, bits);
    const std::string interpretation = text(item, DCM_WaveformSampleInterpretation);
    // Width and interpretation must agree; a pair such as 8 bits with "SS" is refused rather than
    // guessed at.
    const bool sixteen = bits == 16 && (interpretation == "SS" || interpretation == "US");
    const bool eight = bits == 8 && (interpretation == "SB" || interpretation == "UB");
    if (!sixteen && !eight) {
        error = "samples of " + std::to_string(bits) + " bits, interpretation \"" + interpretation +
                "\"; this reader takes SS and US of 16 bits, SB and UB of 8";
        return false;
    }
    DcmSequenceOfItems* definitions = nullptr;
    // One definition per channel is required, which makes the index into the definitions below
    // valid for every channel.
    if (item.findAndGetSequence(DCM_ChannelDefinitionSequence, definitions).bad() || definitions == nullptr ||
        definitions->card() != group.channels) {
        error = "the channel definitions do not match the " + std::to_string(group.channels) + " channels";
        return false;
    }
    std::vector<Channel> channels(group.channels);
    for (unsigned c = 0; c < group.channels; ++c)
        if (!readChannel(*definitions->getItem(c), c, channels[c], error)) return false;

    // Samples of all channels together: 12 channels of 5000 need 60000.
    const std::uint64_t values = static_cast<std::uint64_t>(group.channels) * group.samples;
    const Uint8* bytes = nullptr;
    const Uint16* words = nullptr;
    unsigned long count = 0;
    // The data is fetched as words or as bytes to suit the sample width, so count is in samples
    // either way.
    const bool found = sixteen ? item.findAndGetUint16Array(DCM_WaveformData, words, &count).good() && words != nullptr
                               : item.findAndGetUint8Array(DCM_WaveformData, bytes, &count).good() && bytes != nullptr;
    // Surplus data is accepted, as a value of odd length carries a padding byte; too little would
    // let the loop below read past the end.
    if (!found || count < values) {
        error = "the waveform data holds " + std::to_string(found ? count : 0) + " samples; " +
                std::to_string(group.channels) + " channels of " + std::to_string(group.samples) + " need " +
                std::to_string(values);
        return false;
    }
    // The format check above left only two-letter interpretations, so the first character exists,
    // and S or U there tells signed from unsigned.
    const bool isSigned = interpretation[0] == 'S';
    // From here on nothing fails, so input is replaced only by a complete reading.
    input.leads.assign(group.channels, std::vector<double>(group.samples));
    input.leadNames.clear();
    for (unsigned c = 0; c < group.channels; ++c) {
        const Channel& channel = channels[c];
        input.leadNames.push_back(channel.lead.empty() ? "channel " + std::to_string(c + 1) : channel.lead);
        std::vector<double>& lead = input.leads[c];
        for (unsigned long n = 0; n < group.samples; ++n) {
            // With 12 channels, sample 3 of channel index 2 is at 3 * 12 + 2 = 38.
            const std::size_t at = n * group.channels + c;  // samples are interleaved channel by channel
            double raw;
            // The array is unsigned whatever the file says, so signed samples are reinterpreted at
            // their own width first: 0xFFFE is -2 as SS and 65534 as US.
            if (sixteen) raw = isSigned ? static_cast<double>(static_cast<std::int16_t>(words[at])) : words[at];
            else raw = isSigned ? static_cast<double>(static_cast<std::int8_t>(bytes[at])) : bytes[at];
            lead[n] = raw * channel.factor + channel.offset;
        }
    }
    input.samplesPerSecond = group.rate;
    return true;
}

void addNote(std::vector<std::string>& notes, const char* label, const std::string& value) {
    // An attribute without a value leaves no note, rather than a label with nothing behind it.
    if (!value.empty()) notes.push_back(std::string(label) + ": " + value);
}

void readFields(DcmDataset& dataset, SourceFields& fields) {
    fields.id = text(dataset, DCM_PatientID);
    fields.name = text(dataset, DCM_PatientName);
    fields.dateTime = dateTimeFromDigits(text(dataset, DCM_AcquisitionDateTime));
    // Fallbacks in order of preference, from the acquisition itself to the study as a whole; a
    // pair is tried only while dateTime is still empty.
    const std::pair<DcmTagKey, DcmTagKey> dates[] = {{DCM_AcquisitionDate, DCM_AcquisitionTime},
                                                     {DCM_ContentDate, DCM_ContentTime},
                                                     {DCM_StudyDate, DCM_StudyTime}};
    for (const auto& [date, time] : dates)
        if (fields.dateTime.empty()) fields.dateTime = dateTimeFromDigits(text(dataset, date), text(dataset, time));
    // Emptied first, so that an input used before does not carry over another patient's notes.
    fields.notes.clear();
    addNote(fields.notes, "Sex", text(dataset, DCM_PatientSex));
    addNote(fields.notes, "Birth date", dateTimeFromDigits(text(dataset, DCM_PatientBirthDate)));
    addNote(fields.notes, "Age", text(dataset, DCM_PatientAge));
    addNote(fields.notes, "Study", text(dataset, DCM_StudyDescription));
    addNote(fields.notes, "Accession", text(dataset, DCM_AccessionNumber));
    addNote(fields.notes, "Institution", text(dataset, DCM_InstitutionName));
    addNote(fields.notes, "Device", text(dataset, DCM_Manufacturer) +
                                        (text(dataset, DCM_ManufacturerModelName).empty() ? "" : " " + text(dataset, DCM_ManufacturerModelName)));
}

}  // namespace

bool looksLikeDicom(const unsigned char* bytes, std::size_t size) {
    // The size is tested first, since the comparison reads the bytes 128 to 131.
    return size >= kPreambleLength + 4 && std::memcmp(bytes + kPreambleLength, "DICM", 4) == 0;
}

bool readDicomWaveform(const unsigned char* bytes, std::size_t size, SignalInput& input, std::string& error) {
    if (!looksLikeDicom(bytes, size)) {
        error = "not a DICOM file (no \"DICM\" after the 128-byte preamble)";
        return false;
    }
    // Must stay ahead of the dcmtk read, which sets aside memory according to the lengths it
    // finds.
    if (!dicomLengthsFit(bytes, size, error)) return false;
    // dcmtk would print what it passes over to standard error; the one line a
    // caller reports is the error below.
    static const bool quiet = (OFLog::configure(OFLogger::OFF_LOG_LEVEL), true);
    (void)quiet;
    DcmInputBufferStream stream;
    stream.setBuffer(bytes, static_cast<offile_off_t>(size));
    // Tells dcmtk that no more bytes will follow, so that a short file ends in an error and not in
    // a wait for more.
    stream.setEos();
    DcmFileFormat file;
    file.transferInit();
    // The transfer syntax is left unknown so that dcmtk takes it from the file meta group. The
    // read has to stand between transferInit and transferEnd, which set up and close its parsing
    // state.
    const OFCondition read = file.read(stream, EXS_Unknown, EGL_noChange, DCM_MaxReadLength);
    file.transferEnd();
    DcmDataset* dataset = file.getDataset();
    if (read.bad() || dataset == nullptr) {
        error = std::string("damaged or truncated DICOM: ") + read.text();
        return false;
    }
    dataset->convertToUTF8();  // names in Latin-1 and the like; a failure leaves them as they are
    // Points into file once chosen, so it must not be kept beyond this function.
    Group group;
    if (!pickGroup(*dataset, group, error) || !readGroup(group, input, error)) return false;
    readFields(*dataset, input.fields);
    // Fixed, whatever units the file used, because readChannel has already scaled each channel to
    // microvolts.
    input.units = SignalUnits::Microvolts;
    input.firstRow = 1;
    input.rowWord = "sample";
    return true;
}

}  // namespace ecgplug::writer
