// The two multiplex groups and the beat annotations.
#include <cstdio>
#include <vector>

#include <dcmtk/dcmdata/dcdeftag.h>

#include "dicom_dataset.h"
#include "lead_codes.h"

namespace ecgplug::convert {

namespace {

// Holds a reference to the leads, so it must not outlive the record. Each lead needs at least
// `samples` values, because putGroup reads that many without a check.
struct Group {
    const Leads& leads;
    int samples;             // per lead
    const char* label;
    const char* originality;
    double sensitivity;      // microvolts per unit
};

// A decimal string as DICOM's DS takes it: 1.25, 2.5.
std::string decimalText(double value) {
    // DS holds at most 16 characters; %g keeps six significant digits and stays below that.
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// Describes one channel. index must be the lead's place in kLeadCodes, since it also picks the
// formula of a derived lead.
void putChannel(DicomPut put, const LeadCode& lead, std::size_t index, double sensitivity) {
    put.text(DCM_ChannelLabel, lead.name);
    put.code(DCM_ChannelSourceSequence, lead.mdcCode, "MDC", lead.meaning);
    if (lead.derived)
        put.text(DCM_ChannelDerivationDescription, std::string("derived: ") + kDerivedLeadFormula[index]);
    // Stored value * sensitivity * correction factor + baseline gives microvolts: 400 * 1.25 * 1 +
    // 0 is 500.
    put.text(DCM_ChannelSensitivity, decimalText(sensitivity));
    put.code(DCM_ChannelSensitivityUnitsSequence, "uV", "UCUM", "microvolt");
    put.text(DCM_ChannelSensitivityCorrectionFactor, "1");
    put.text(DCM_ChannelBaseline, "0");
    put.text(DCM_ChannelSampleSkew, "0");
    put.number(DCM_WaveformBitsStored, 16);
}

// Appends one multiplex group. The item's own puts go through `in`, which shares the caller's
// failure text.
void putGroup(DicomPut put, const Group& group) {
    DcmItem* item = put.newItem(DCM_WaveformSequence);
    if (item == nullptr) return;
    DicomPut in{*item, put.failure};
    in.text(DCM_WaveformOriginality, group.originality);
    in.number(DCM_NumberOfWaveformChannels, kLeadCount);
    in.number32(DCM_NumberOfWaveformSamples, static_cast<Uint32>(group.samples));
    in.text(DCM_SamplingFrequency, std::to_string(kSampleRate));
    in.text(DCM_MultiplexGroupLabel, group.label);
    for (std::size_t lead = 0; lead < kLeadCodes.size(); ++lead) {
        DcmItem* channel = in.newItem(DCM_ChannelDefinitionSequence);
        // When no item could be made, newItem has already noted the failure, so the channel is
        // just passed over.
        if (channel != nullptr) putChannel({*channel, put.failure}, kLeadCodes[lead], lead, group.sensitivity);
    }
    in.number(DCM_WaveformBitsAllocated, 16);
    in.text(DCM_WaveformSampleInterpretation, "SS");
    // Multiplexed: all channels of sample 0, then of sample 1, ...; the signed
    // units travel as their 16-bit patterns.
    std::vector<Uint16> interleaved(static_cast<std::size_t>(group.samples) * kLeadCount);
    // With 12 leads, lead 2 of sample 3 lands at 3 * 12 + 2 = 38. The cast keeps the bits: -1
    // travels as 0xFFFF and is read back as -1 because the interpretation is SS.
    for (std::size_t n = 0; n < static_cast<std::size_t>(group.samples); ++n) {
        for (std::size_t lead = 0; lead < kLeadCount; ++lead)
            interleaved[n * kLeadCount + lead] = static_cast<Uint16>(group.leads[lead][n]);
    }
    in.numbers(DCM_WaveformData, interleaved.data(), interleaved.size());
}

}  // namespace

// The order counts: groups are numbered from 1 as they are appended, and the beat annotations
// refer to the rhythm as group 1.
void putWaveforms(DicomPut put, const RecordContent& record) {
    putGroup(put, {record.rhythm, kRhythmSamples, "RHYTHM", "ORIGINAL", kRhythmMicrovoltsPerUnit});
    putGroup(put, {record.reference, kReferenceSamples, "MEDIAN BEAT", "DERIVED", kReferenceMicrovoltsPerUnit});
}

void putBeatAnnotations(DicomPut put, const RecordContent& record) {
    // Without beats the sequence is left out altogether.
    if (record.beats.empty()) return;
    // Group 1, channel 0: every channel of the rhythm group.
    const Uint16 allRhythmChannels[2] = {1, 0};
    // Each beat becomes an annotation item of its own, tied to a single point in time. If an item
    // cannot be made the loop ends, with the reason kept in failure.
    for (const Beat& beat : record.beats) {
        DcmItem* item = put.newItem(DCM_WaveformAnnotationSequence);
        if (item == nullptr) return;
        DicomPut in{*item, put.failure};
        in.text(DCM_UnformattedTextValue, beat.dominant ? "dominant beat" : "other beat");
        in.numbers(DCM_ReferencedWaveformChannels, allRhythmChannels, 2);
        in.text(DCM_TemporalRangeType, "POINT");
        // DICOM counts sample positions from 1, the record from 0: a beat at sample 0 is written
        // as 1.
        in.number32(DCM_ReferencedSamplePositions, static_cast<Uint32>(beat.sample + 1));
    }
}

}  // namespace ecgplug::convert
