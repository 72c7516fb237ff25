"""Writes the small interchange fixtures: tests/fixtures/interchange/short-12lead.dcm
(also in implicit VR and in big endian) and short-aecg.xml, 12 leads of 40 samples at 500 Hz in the channel order below.
Sample n of the k-th channel written is step * ((k + 1) * 10 + n - 20) + offset
microvolts (DICOM: 2.5 uV a step, baseline 5 uV; aECG: 2.5 uV a step, origin
10 uV). The DICOM file has a 10-sample median-beat group before the rhythm.
Run: /usr/bin/python3 tests/interchange/make_fixtures.py"""
import pathlib
import sys

import numpy
from pydicom.uid import ExplicitVRBigEndian, ExplicitVRLittleEndian, ImplicitVRLittleEndian

sys.path.insert(0, str(pathlib.Path(__file__).parent))
import interchange_files as files  # noqa: E402

ORDER = ["V6", "aVR", "I", "V3", "III", "II", "V1", "aVF", "V5", "aVL", "V2", "V4"]
folder = pathlib.Path(__file__).parents[1] / "fixtures" / "interchange"


def leads(step, offset, length=40):
    return [(name, step * ((k + 1) * 10 + numpy.arange(length) - 20) + offset) for k, name in enumerate(ORDER)]


def fixed_uids(ds):
    """The same UIDs every run, so that the files are made again unchanged."""
    ds.file_meta.MediaStorageSOPInstanceUID = ds.SOPInstanceUID = "1.2.826.0.1.3680043.8.498.1"
    ds.StudyInstanceUID, ds.SeriesInstanceUID = "1.2.826.0.1.3680043.8.498.2", "1.2.826.0.1.3680043.8.498.3"
    return ds


for name, syntax in (("short-12lead.dcm", ExplicitVRLittleEndian), ("short-12lead-implicit.dcm", ImplicitVRLittleEndian),
                     ("short-12lead-big-endian.dcm", ExplicitVRBigEndian)):
    median = files.multiplex_group(leads(2.5, 5.0, 10), 500, "MEDIAN BEAT", sensitivity=2.5, baseline=5.0)
    rhythm = files.multiplex_group(leads(2.5, 5.0), 500, "RHYTHM", sensitivity=2.5, baseline=5.0)
    files.write_dicom(folder / name, fixed_uids(files.dicom_dataset([median, rhythm], syntax=syntax)))
(folder / "short-aecg.xml").write_text(files.aecg_text(leads(2.5, 10.0), 500, origin=10.0))

# Hostile inputs the readers' fuzz targets replay: each must be refused with a
# reason, never crash nor expand an entity.
regressions = pathlib.Path(__file__).parents[2] / "fuzz" / "regressions"
whole = (folder / "short-12lead.dcm").read_bytes()
(regressions / "dicom" / "truncated").write_bytes(whole[:len(whole) * 2 // 3])
(regressions / "dicom" / "rle-syntax").write_bytes(whole.replace(b"1.2.840.10008.1.2.1\0", b"1.2.840.10008.1.2.5\0", 1))
huge = fixed_uids(files.dicom_dataset([files.multiplex_group(leads(2.5, 5.0), 500, "RHYTHM")]))
huge.WaveformSequence[0].NumberOfWaveformChannels = 65535
huge.WaveformSequence[0].NumberOfWaveformSamples = 4294967295
files.write_dicom(regressions / "dicom" / "huge-dimensions", huge)
text = (folder / "short-aecg.xml").read_text()
laughs = ('<!DOCTYPE AnnotatedECG [<!ENTITY a "aaaaaaaaaa">' +
          "".join(f'<!ENTITY {c} "{("&" + p + ";") * 10}">' for p, c in zip("abcdefgh", "bcdefghi")) + "]>")
(regressions / "aecg" / "entity-expansion").write_text(text.replace("<AnnotatedECG", laughs + "<AnnotatedECG", 1)
                                                      .replace("<name>Roe</name>", "<name>&i;</name>"))
external = '<!DOCTYPE AnnotatedECG [<!ENTITY x SYSTEM "file:///etc/passwd">]>'
(regressions / "aecg" / "external-entity").write_text(text.replace("<AnnotatedECG", external + "<AnnotatedECG", 1)
                                                     .replace("<name>Roe</name>", "<name>&x;</name>"))
(regressions / "aecg" / "truncated").write_text(text[:len(text) // 2])
