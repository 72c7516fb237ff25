"""EDF+ output read back by MNE and compared with decode."""

import datetime

import mne
import numpy as np
import pytest

from conftest import RHYTHM_MICROVOLTS_PER_UNIT, decoded, example_records, expected_beats, info


@pytest.mark.parametrize("record", example_records(), ids=lambda p: p.stem)
def test_mne_reads_the_samples_and_beats_of_decode(converted, record):
    path = converted("edf") / f"{record.stem}.edf"
    raw = mne.io.read_raw_edf(path, preload=True, verbose="error")
    microvolts = decoded(record, raw=False)
    assert raw.ch_names == [f"ECG {name}" for name in microvolts]
    assert raw.info["sfreq"] == 500.0 and raw.n_times == 5000
    data = raw.get_data() * 1e6
    for channel, lead in enumerate(microvolts):
        # Within the EDF quantisation: half a digital step.
        np.testing.assert_allclose(data[channel], microvolts[lead], atol=RHYTHM_MICROVOLTS_PER_UNIT / 2)
    assert [ch["unit_mul"] for ch in raw.info["chs"]] == [0] * 12

    document = info(record)
    beats = expected_beats(document)
    annotations = raw.annotations
    assert list(annotations.description) == ["N" if dominant else "Q" for _, dominant in beats]
    np.testing.assert_allclose(annotations.onset, [sample / 500 for sample, _ in beats], atol=1e-4)
    start = datetime.datetime.fromisoformat(document["items"]["3009"]["value"]).replace(tzinfo=datetime.timezone.utc)
    assert raw.info["meas_date"] == start


def test_header_fields_follow_edf_plus_rules(converted):
    record = example_records()[0]
    header = (converted("edf") / f"{record.stem}.edf").read_bytes()[:256].decode("ascii")
    patient, recording = header[8:88].split(), header[88:168].split()
    document = info(record)
    name = document["items"]["3470"]["value"]
    # code, sex, birthdate, name: unknown ones as X, no spaces inside a subfield.
    assert patient == [document["items"]["3001"]["value"] or "X", "X", "X", name.replace(" ", "_") or "X"]
    assert recording[0] == "Startdate" and len(recording) >= 5
    signals = int(header[252:256])  # the twelve leads, then the annotation signals
    signal_header = (converted("edf") / f"{record.stem}.edf").read_bytes()[256:256 * (signals + 1)].decode("ascii")
    dimensions = [signal_header[96 * signals + 8 * i:96 * signals + 8 * (i + 1)].strip() for i in range(12)]
    prefilters = [signal_header[136 * signals + 80 * i:136 * signals + 80 * (i + 1)].strip() for i in range(12)]
    assert dimensions == ["uV"] * 12
    assert prefilters == [""] * 12  # not known


def test_full_beat_table_range_ends_and_unknown_fields(extreme):
    """255 beats all kept, samples at -32768 and 32767 unclipped, the start
    unknown, the patient's subfields without spaces, a non-ASCII letter as its
    nearest ASCII one, one without any as "?"."""
    raw = mne.io.read_raw_edf(extreme / "extreme.edf", preload=True, verbose="error")
    assert len(raw.annotations) == 255
    assert list(raw.annotations.description[:5]) == ["N", "Q", "N", "N", "N"]
    np.testing.assert_allclose(raw.annotations.onset[-3:], [5.04, 7.12, 9.2], atol=1e-4)
    data = np.rint(raw.get_data() * 1e6 / RHYTHM_MICROVOLTS_PER_UNIT).astype(int)
    n = np.arange(5000)
    for lead in range(12):
        np.testing.assert_array_equal(data[lead], np.where(n % 2 == 0, -32768 + n + lead, 32767 - n))
    header = (extreme / "extreme.edf").read_bytes()[:256].decode("ascii")
    assert header[8:88].split() == ["ID_42", "X", "X", "Doe_Jane_e_Lodz_?"]
    assert raw.info["meas_date"].year == 1985 and "start_date_unknown" in header[88:168]
