"""Writers of the interchange files the encode tests read: a DICOM 12-lead ECG
waveform (pydicom) and an HL7 aECG document, from leads in microvolts, each with
the knobs a source turns (lead codes, channel order, sensitivity, baseline,
units, transfer syntax), so that every reading rule has a file to be checked on.
Written from the public descriptions of both formats, not by the tool."""
import numpy
import pydicom
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.sequence import Sequence
from pydicom.uid import ExplicitVRBigEndian, ExplicitVRLittleEndian, ImplicitVRLittleEndian, generate_uid

LEAD_NUMBERS = {"I": 1, "II": 2, "V1": 3, "V2": 4, "V3": 5, "V4": 6, "V5": 7, "V6": 8,
                "III": 61, "aVR": 62, "aVL": 63, "aVF": 64}
TWELVE_LEAD_ECG = "1.2.840.10008.5.1.4.1.1.9.1.1"
UNIT_MICROVOLTS = {"uV": 1.0, "mV": 1e3}


def code(value, scheme, meaning):
    item = Dataset()
    item.CodeValue, item.CodingSchemeDesignator, item.CodeMeaning = value, scheme, meaning
    return item


def lead_code(name, scheme):
    number = LEAD_NUMBERS[name]
    if scheme == "SCPECG":
        return code(f"5.6.3-9-{number}", "SCPECG", f"Lead {name}")
    if scheme == "MDC":
        return code(f"2:{number}", "MDC", f"Lead {name}")
    return code(f"X{number}", "99LOCAL", f"Lead {name}")


def multiplex_group(leads, rate, label, scheme="SCPECG", sensitivity=1.25, baseline=0.0, units="uV", correction=1.0):
    """leads: [(name, microvolts)], in SS 16 bits. A sample's value is (sample * sensitivity + baseline)
    * correction in the units given, so samples are round((value / correction - baseline) / sensitivity)."""
    group = Dataset()
    group.MultiplexGroupLabel = label
    group.WaveformOriginality = "ORIGINAL"
    group.NumberOfWaveformChannels = len(leads)
    group.NumberOfWaveformSamples = len(leads[0][1])
    group.SamplingFrequency = f"{rate:g}"
    group.WaveformBitsAllocated = 16
    group.WaveformSampleInterpretation = "SS"
    per_unit = UNIT_MICROVOLTS[units]
    channels = []
    columns = []
    for name, microvolts in leads:
        channel = Dataset()
        channel.ChannelSourceSequence = Sequence([lead_code(name, scheme)])
        channel.ChannelSensitivity = f"{sensitivity:g}"
        channel.ChannelSensitivityUnitsSequence = Sequence([code(units, "UCUM", units)])
        channel.ChannelSensitivityCorrectionFactor = f"{correction:g}"
        channel.ChannelBaseline = f"{baseline:g}"
        channel.WaveformBitsStored = 16
        channels.append(channel)
        raw = numpy.rint((numpy.asarray(microvolts) / per_unit / correction - baseline) / sensitivity)
        columns.append(numpy.clip(raw, -32768, 32767).astype("<i2"))
    group.ChannelDefinitionSequence = Sequence(channels)
    group.WaveformData = numpy.stack(columns, axis=1).tobytes()
    return group


def dicom_dataset(groups, patient_id="P-1", patient_name="Doe^Jane", when="20200505094917",
                  syntax=ExplicitVRLittleEndian):
    meta = FileMetaDataset()
    meta.MediaStorageSOPClassUID = TWELVE_LEAD_ECG
    meta.MediaStorageSOPInstanceUID = generate_uid()
    meta.TransferSyntaxUID = syntax
    ds = Dataset()
    ds.file_meta = meta
    ds.is_little_endian, ds.is_implicit_VR = syntax != ExplicitVRBigEndian, syntax == ImplicitVRLittleEndian
    ds.SOPClassUID, ds.SOPInstanceUID = TWELVE_LEAD_ECG, meta.MediaStorageSOPInstanceUID
    ds.Modality = "ECG"
    ds.PatientID, ds.PatientName, ds.PatientSex = patient_id, patient_name, "F"
    ds.PatientBirthDate = "19500101"
    ds.AcquisitionDateTime = when
    ds.StudyInstanceUID, ds.SeriesInstanceUID = generate_uid(), generate_uid()
    if syntax == ExplicitVRBigEndian:  # pydicom writes OW bytes as they are given
        for group in groups:
            group.WaveformData = numpy.frombuffer(group.WaveformData, "<i2").astype(">i2").tobytes()
    ds.WaveformSequence = Sequence(groups)
    return ds


def write_dicom(path, ds):
    ds.save_as(str(path), write_like_original=False)


def aecg_text(leads, rate, scale=2.5, origin=0.0, units="uV", subject="SBJ-9", name="Roe",
              when="20210304050607", increment_unit="s", doctype=""):
    """leads: [(name, microvolts)]; digits are round((uV - origin) / scale)."""
    per_unit = UNIT_MICROVOLTS[units]
    increment = 1.0 / rate if increment_unit == "s" else 1000.0 / rate
    sequences = [f"""<component><sequence><code code="TIME_ABSOLUTE" codeSystem="2.16.840.1.113883.5.4"/>
<value xsi:type="GLIST_TS"><head value="{when}"/><increment value="{increment:g}" unit="{increment_unit}"/></value>
</sequence></component>"""]
    for lead, microvolts in leads:
        digits = numpy.rint((numpy.asarray(microvolts) / per_unit - origin) / scale).astype(int)
        sequences.append(f"""<component><sequence><code code="MDC_ECG_LEAD_{lead.upper()}" codeSystem="2.16.840.1.113883.6.24"/>
<value xsi:type="SLIST_PQ"><origin value="{origin:g}" unit="{units}"/><scale value="{scale:g}" unit="{units}"/>
<digits>{" ".join(map(str, digits))}</digits></value></sequence></component>""")
    return f"""<?xml version="1.0" encoding="UTF-8"?>{doctype}
<AnnotatedECG xmlns="urn:hl7-org:v3" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<id root="1.2.3"/><code code="93000" codeSystem="2.16.840.1.113883.6.12"/>
<effectiveTime><center value="{when}"/></effectiveTime>
<componentOf><timepointEvent><componentOf><subjectAssignment><subject><trialSubject>
<id root="1.2.3.4" extension="{subject}"/><subjectDemographicPerson><name>{name}</name>
<administrativeGenderCode code="F" codeSystem="2.16.840.1.113883.5.1"/></subjectDemographicPerson>
</trialSubject></subject></subjectAssignment></componentOf></timepointEvent></componentOf>
<component><series><code code="RHYTHM" codeSystem="2.16.840.1.113883.5.4"/>
<component><sequenceSet>{"".join(sequences)}</sequenceSet></component></series></component>
</AnnotatedECG>
"""
