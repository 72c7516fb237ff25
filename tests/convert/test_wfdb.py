"""WFDB output read back by the tests' own reader and compared with decode."""

import datetime

import numpy as np
import pytest

from conftest import decoded, example_records, expected_beats, info, run_tool
from wfdb_reader import read_annotations, read_format16, read_header, to_physical

MIT_NORMAL, MIT_UNCLASSIFIED = 1, 13


@pytest.mark.parametrize("record", example_records(), ids=lambda p: p.stem)
def test_samples_fields_and_beats_match_the_record(converted, record):
    folder = converted("wfdb")
    header = read_header(folder / f"{record.stem}.hea")
    assert (header.name, header.signal_count, header.frequency, header.samples) == (record.stem, 12, 500.0, 5000)
    units = decoded(record)
    assert [s.description for s in header.signals] == list(units)

    adc = read_format16(header, folder)
    assert adc.shape == (5000, 12)
    for lead, signal in enumerate(header.signals):
        assert (signal.gain, signal.baseline, signal.units, signal.adc_resolution) == (800.0, 0, "mV", 16)
        np.testing.assert_array_equal(adc[:, lead], units[signal.description])
        assert signal.initial_value == adc[0, lead]
        assert signal.checksum % 65536 == int(adc[:, lead].astype(np.int64).sum()) % 65536
    microvolts = decoded(record, raw=False)
    physical = to_physical(header, adc) * 1000.0
    for lead, signal in enumerate(header.signals):
        np.testing.assert_allclose(physical[:, lead], microvolts[signal.description], atol=1e-9)

    document = info(record)
    date = document["items"]["3009"]["value"]
    start = datetime.datetime.strptime(f"{header.base_date} {header.base_time}", "%d/%m/%Y %H:%M:%S")
    assert start == datetime.datetime.fromisoformat(date)
    assert f"3001 id: {document['items']['3001']['value']}" in header.comments

    beats = expected_beats(document)
    assert beats, "every sample record has beats"
    annotations = read_annotations(folder / f"{record.stem}.atr")
    assert annotations == [(sample, MIT_NORMAL if dominant else MIT_UNCLASSIFIED) for sample, dominant in beats]


def test_reference_beats_as_a_second_record(converted):
    folder = converted("wfdb", "--reference")
    record = example_records()[0]
    header = read_header(folder / f"{record.stem}_ref.hea")
    assert (header.signal_count, header.frequency, header.samples) == (12, 500.0, 600)
    assert {s.gain for s in header.signals} == {400.0}  # 2.5 microvolts a unit
    adc = read_format16(header, folder)
    beats = decoded(record, reference=True)
    for lead, signal in enumerate(header.signals):
        np.testing.assert_array_equal(adc[:, lead], beats[signal.description])
    assert (folder / f"{record.stem}.hea").exists()


def slow_rhythm_csv(path, beat_times):
    """Twelve leads of a narrow QRS-like pulse at each time, in microvolts."""
    t = np.arange(5000) / 500
    pulse = sum(1500 * np.exp(-((t - at) / 0.012) ** 2) for at in beat_times)
    names = ["I", "II", "III", "aVR", "aVL", "aVF", "V1", "V2", "V3", "V4", "V5", "V6"]
    rows = [",".join(names)] + [",".join(f"{pulse[n] * (1 + 0.1 * k):.1f}" for k in range(12)) for n in range(5000)]
    path.write_text("\n".join(rows) + "\n")


def test_beats_further_apart_than_an_annotation_word_holds(tmp_path):
    # 2.3 s between beats: 1150 samples, beyond the 10 bits of an annotation word.
    slow_rhythm_csv(tmp_path / "slow.csv", [0.3, 2.6, 4.9, 7.2, 9.5])
    (tmp_path / "in").mkdir()
    run_tool("encode", tmp_path / "slow.csv", "-o", tmp_path / "in" / "slow.rec")
    run_tool("convert", tmp_path / "in", "-o", tmp_path / "out", "--to", "wfdb")
    beats = expected_beats(info(tmp_path / "in" / "slow.rec"))
    assert len(beats) == 5 and max(b - a for (a, _), (b, _) in zip(beats, beats[1:])) > 1023
    annotations = read_annotations(tmp_path / "out" / "slow.atr")
    assert annotations == [(sample, MIT_NORMAL if dominant else MIT_UNCLASSIFIED) for sample, dominant in beats]


def test_full_beat_table_and_range_ends(extreme):
    header = read_header(extreme / "extreme.hea")
    assert header.base_time is None and header.base_date is None  # no start known
    adc = read_format16(header, extreme)
    n = np.arange(5000)
    for lead in range(12):
        np.testing.assert_array_equal(adc[:, lead], np.where(n % 2 == 0, -32768 + n + lead, 32767 - n))
        assert header.signals[lead].checksum % 65536 == int(adc[:, lead].astype(np.int64).sum()) % 65536
    expected = [(i * 10, MIT_UNCLASSIFIED if i % 4 == 1 else MIT_NORMAL) for i in range(253)]
    expected += [(3560, MIT_NORMAL), (4600, MIT_UNCLASSIFIED)]
    assert read_annotations(extreme / "extreme.atr") == expected
