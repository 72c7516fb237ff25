"""DICOM output checked by programs we did not write: pydicom reads the
waveforms back, dciodvfy checks the instance against the 12-lead ECG IOD, and
dcmdump parses it."""

import datetime
import re
import shutil

import numpy as np
import pytest

from conftest import (DERIVED_LEADS, LEAD_NAMES, dated, expected_beats, info, microvolts, need, record_id, records,
                      run, run_tool)

pydicom = pytest.importorskip("pydicom")

TWELVE_LEAD_ECG = "1.2.840.10008.5.1.4.1.1.9.1.1"
MDC_LEAD_CODES = {"I": "2:1", "II": "2:2", "III": "2:61", "aVR": "2:62", "aVL": "2:63", "aVF": "2:64",
                  "V1": "2:3", "V2": "2:4", "V3": "2:5", "V4": "2:6", "V5": "2:7", "V6": "2:8"}
# What a record without a calendar date cannot fill: the acquisition's date and time.
UNDATED_ERRORS = {"ContentDate", "ContentTime", "AcquisitionDateTime"}


@pytest.mark.parametrize("record", records(), ids=record_id)
def test_waveforms_channels_and_beats_read_back_by_pydicom(converted, record):
    instance = pydicom.dcmread(converted("dicom") / f"{record.stem}.dcm")
    assert instance.SOPClassUID == TWELVE_LEAD_ECG and instance.Modality == "ECG"
    assert instance.file_meta.TransferSyntaxUID == pydicom.uid.ExplicitVRLittleEndian
    rhythm, median = instance.WaveformSequence
    assert (rhythm.NumberOfWaveformChannels, rhythm.NumberOfWaveformSamples, float(rhythm.SamplingFrequency)) == (12, 5000, 500.0)
    assert (median.NumberOfWaveformChannels, median.NumberOfWaveformSamples) == (12, 600)
    assert (rhythm.WaveformOriginality, median.WaveformOriginality) == ("ORIGINAL", "DERIVED")
    assert (rhythm.WaveformSampleInterpretation, rhythm.WaveformBitsAllocated) == ("SS", 16)

    for group, reference, step in ((0, False, 1.25), (1, True, 2.5)):
        decoded = microvolts(record, reference=reference)
        samples = instance.waveform_array(group)
        channels = instance.WaveformSequence[group].ChannelDefinitionSequence
        for column, (name, channel) in enumerate(zip(LEAD_NAMES, channels)):
            source = channel.ChannelSourceSequence[0]
            assert (channel.ChannelLabel, source.CodeValue, source.CodingSchemeDesignator) == (name, MDC_LEAD_CODES[name], "MDC")
            assert ("ChannelDerivationDescription" in channel) == (name in DERIVED_LEADS)
            assert float(channel.ChannelSensitivity) == step and float(channel.ChannelBaseline) == 0
            assert channel.ChannelSensitivityUnitsSequence[0].CodeValue == "uV"
            np.testing.assert_array_equal(samples[:, column], decoded[name], err_msg=f"group {group} lead {name}")

    beats = expected_beats(info(record))
    assert beats, "every record converted here has beats"
    annotations = instance.WaveformAnnotationSequence
    assert [(a.ReferencedSamplePositions - 1, a.UnformattedTextValue == "dominant beat") for a in annotations] == beats
    assert all(list(a.ReferencedWaveformChannels) == [1, 0] and a.TemporalRangeType == "POINT" for a in annotations)


@pytest.mark.parametrize("record", records(), ids=record_id)
def test_patient_and_dates_from_the_record_fields(converted, record):
    instance = pydicom.dcmread(converted("dicom") / f"{record.stem}.dcm")
    items = info(record)["items"]
    assert str(instance.PatientName) == items["3470"]["value"]
    assert instance.PatientID == items["3001"]["value"]
    date = items["3009"]["value"]
    if dated(record):
        start = datetime.datetime.fromisoformat(date)
        assert instance.AcquisitionDateTime == start.strftime("%Y%m%d%H%M%S")
        assert (instance.StudyDate, instance.StudyTime) == (start.strftime("%Y%m%d"), start.strftime("%H%M%S"))
    else:
        assert date is None and instance.StudyDate == "" and instance.AcquisitionDateTime == ""
    # The fields DICOM has no place for are in the side file, all of them.
    side = (converted("dicom") / f"{record.stem}.json").read_text(encoding="utf-8")
    assert '"3602"' in side and '"3607"' in side


def test_a_name_outside_ascii_is_declared_utf8(converted):
    instance = pydicom.dcmread(converted("dicom") / "HR06000.dcm")
    assert instance.SpecificCharacterSet == "ISO_IR 192"
    assert str(instance.PatientName) == "Müller^Jürgen"
    assert instance.PatientName.family_name == "Müller"


@pytest.mark.parametrize("record", records(), ids=record_id)
def test_dciodvfy_finds_no_error(converted, record):
    need("dciodvfy")
    report = run("dciodvfy", converted("dicom") / f"{record.stem}.dcm", check=False)
    text = report.stdout + report.stderr
    assert "TwelveLeadECG" in text, text
    errors = [line for line in text.splitlines() if line.startswith("Error")]
    if dated(record):
        assert errors == []
    else:
        assert {re.search(r"Element=<(\w+)>", e).group(1) for e in errors} == UNDATED_ERRORS, errors


def test_dcmdump_parses_every_instance(converted):
    need("dcmdump")
    files = sorted(converted("dicom").glob("*.dcm"))
    assert len(files) == len(records())
    done = run("dcmdump", "-q", "+P", "SOPClassUID", "+P", "NumberOfWaveformSamples", *files)
    assert done.stdout.count("TwelveLeadECGWaveformStorage") == len(files)
    assert len(re.findall(r"UL 5000\s", done.stdout)) == len(files)
    assert len(re.findall(r"UL 600\s", done.stdout)) == len(files)


def test_uids_are_the_records_own(converted, tmp_path):
    record = records()[0]
    first = pydicom.dcmread(converted("dicom") / f"{record.stem}.dcm")
    uids = (first.StudyInstanceUID, first.SeriesInstanceUID, first.SOPInstanceUID)
    assert len(set(uids)) == 3
    assert all(re.fullmatch(r"2\.25\.(0|[1-9][0-9]*)", uid) and len(uid) <= 64 for uid in uids)
    assert first.file_meta.MediaStorageSOPInstanceUID == first.SOPInstanceUID

    # Converting again gives the same file; a copy under another name too.
    copy = tmp_path / "copy.rec"
    shutil.copyfile(record, copy)
    run_tool("convert", copy, "-o", tmp_path / "again", "--to", "dicom", "-q")
    again = (tmp_path / "again" / "copy.dcm").read_bytes()
    assert again == (converted("dicom") / f"{record.stem}.dcm").read_bytes()

    # A changed field is a changed record: new study, series and instance.
    run_tool("set", copy, "3002", "changed")
    run_tool("convert", copy, "-o", tmp_path / "changed", "--to", "dicom", "-q")
    changed = pydicom.dcmread(tmp_path / "changed" / "copy.dcm")
    assert set(uids).isdisjoint({changed.StudyInstanceUID, changed.SeriesInstanceUID, changed.SOPInstanceUID})


def test_a_deidentified_instance_says_so_and_keeps_only_the_pseudonym(converted, tmp_path):
    need("dciodvfy")
    record = next(r for r in records() if dated(r))
    key = tmp_path / "deid.key"
    key.write_bytes(b"a key of the user's own, 32 bytes")
    key.chmod(0o600)
    run_tool("convert", record, "-o", tmp_path / "shared", "--to", "dicom", "--deid", key, "-q")
    made = pydicom.dcmread(tmp_path / "shared" / f"{record.stem}.dcm")
    plain = pydicom.dcmread(converted("dicom") / f"{record.stem}.dcm")

    assert made.PatientIdentityRemoved == "YES"
    assert made.LongitudinalTemporalInformationModified == "MODIFIED"
    assert [item.CodeValue for item in made.DeidentificationMethodCodeSequence] == ["113100", "113107"]
    assert str(made.PatientName) == ""
    # The pseudonym, as the de-identified record's own id holds it, links one patient's studies.
    assert re.fullmatch(r"P[0-9A-F]{10}", made.PatientID), made.PatientID
    assert made.PatientID != plain.PatientID
    assert made.StudyDate != plain.StudyDate
    assert {made.StudyInstanceUID, made.SOPInstanceUID}.isdisjoint({plain.StudyInstanceUID, plain.SOPInstanceUID})
    np.testing.assert_array_equal(made.waveform_array(0), plain.waveform_array(0))
    report = run("dciodvfy", tmp_path / "shared" / f"{record.stem}.dcm", check=False)
    assert [line for line in (report.stdout + report.stderr).splitlines() if line.startswith("Error")] == []
