"""A record as pandas, xarray and MNE objects, each written and read back by its
own library, and those objects encoded back into records."""
import datetime

import numpy as np
import pytest

import ecgplug
from conftest import EXAMPLES

SAMPLE = EXAMPLES / "HR06004-compact.rec"


@pytest.fixture(scope="module")
def record():
    return ecgplug.read(SAMPLE)


def test_dataframe_reads_back_from_csv(record, tmp_path):
    pandas = pytest.importorskip("pandas")
    frame = record.to_dataframe()
    assert list(frame.columns) == list(ecgplug.LEAD_NAMES)
    assert isinstance(frame.index, pandas.TimedeltaIndex) and frame.index.name == "time"
    assert frame.index[1] == pandas.Timedelta(milliseconds=2) and len(frame) == 5000
    assert frame.attrs["units"] == {lead: "mV" for lead in ecgplug.LEAD_NAMES}
    assert frame.attrs["fs"] == 500 and frame.attrs["id"] == "HR06004"
    frame.to_csv(tmp_path / "leads.csv")
    back = pandas.read_csv(tmp_path / "leads.csv", index_col="time")
    np.testing.assert_allclose(back.to_numpy(), record.signal("mV"), rtol=0, atol=1e-12)
    assert pandas.to_timedelta(back.index)[-1] == pandas.Timedelta(milliseconds=9998)
    chosen = record.to_dataframe("uV", leads=["V5", "II"])
    np.testing.assert_array_equal(chosen.to_numpy(), record.signal("uV", leads=["V5", "II"]))


def test_dataarray_reads_back_from_its_dict(record):
    xarray = pytest.importorskip("xarray")
    array = record.to_xarray("uV")
    back = xarray.DataArray.from_dict(array.to_dict())
    assert back.dims == ("lead", "time")
    assert list(back["lead"].values) == list(ecgplug.LEAD_NAMES)
    assert back.attrs["units"] == "uV" and back["time"].attrs["units"] == "s"
    np.testing.assert_array_equal(back.sel(lead="V2").values, record.signal(leads=["V2"])[:, 0])
    assert float(back["time"][500]) == pytest.approx(1.0)


def test_raw_reads_back_from_fif(record, tmp_path):
    mne = pytest.importorskip("mne")
    path = tmp_path / "record_raw.fif"
    record.to_mne().save(path, verbose="error")
    back = mne.io.read_raw_fif(path, preload=True, verbose="error")
    assert back.ch_names == list(ecgplug.LEAD_NAMES)
    assert set(back.get_channel_types()) == {"ecg"} and back.info["sfreq"] == 500
    # FIF stores float32: volts within a part in ten million.
    np.testing.assert_allclose(back.get_data(), record.signal("mV").T * 1e-3, rtol=1e-6, atol=1e-12)
    assert back.info["meas_date"] == datetime.datetime(2020, 6, 4, 15, 11, tzinfo=datetime.timezone.utc)
    beats = record.beats
    assert len(back.annotations) == len(beats.positions) == 12
    np.testing.assert_allclose(back.annotations.onset, beats.positions / 500)
    assert set(back.annotations.description) == {"beat"}


@pytest.fixture(scope="module")
def encoded(record):
    """The record's samples encoded from a plain array in millivolts (an encode takes seconds: once)."""
    return ecgplug.encode(record.signal("mV"), units="mV")


@pytest.mark.parametrize("make, library", [(lambda record: record.to_dataframe(), "pandas"),
                                           (lambda record: record.to_xarray().transpose("time", "lead"), "xarray"),
                                           (lambda record: record.to_mne(), "mne")],
                         ids=["DataFrame", "DataArray", "Raw"])
def test_encode_takes_each_object_as_its_samples(record, encoded, make, library):
    pytest.importorskip(library)
    made = ecgplug.encode(make(record))
    if library == "mne":
        # Volts scale to microvolts by another factor than millivolts: a unit's rounding apart at most.
        np.testing.assert_allclose(made.signal(), encoded.signal(), rtol=0, atol=2.5)
        assert made["date"] == record["date"]
    else:
        np.testing.assert_array_equal(made.signal(), encoded.signal())
        assert made["date"] is None


def test_columns_in_any_order_are_taken_by_their_names(record):
    pytest.importorskip("pandas")
    from ecgplug._interop import signal_of
    frame = record.to_dataframe("uV")
    shuffled = frame[list(reversed(frame.columns))]
    samples, fs, units, leads, fields = signal_of(shuffled, None, "auto", None)
    assert (fs, units, fields) == (500.0, "uV", {})
    assert list(leads) == list(reversed(ecgplug.LEAD_NAMES))
    np.testing.assert_array_equal(samples, record.signal()[:, ::-1])


def test_encode_refuses_objects_it_cannot_read(record):
    pandas = pytest.importorskip("pandas")
    xarray = pytest.importorskip("xarray")
    mixed = record.to_dataframe()
    mixed.attrs["units"] = dict(mixed.attrs["units"], V1="uV")
    with pytest.raises(ecgplug.RecordError, match="give units="):
        ecgplug.encode(mixed)
    uneven = record.to_dataframe()
    uneven.index = pandas.to_timedelta(np.r_[0, np.arange(1, 5000) * 2 + 1], unit="ms")
    with pytest.raises(ecgplug.RecordError, match="not evenly spaced"):
        ecgplug.encode(uneven)
    with pytest.raises(ecgplug.RecordError, match=r"dims \(lead, time\)"):
        ecgplug.encode(xarray.DataArray(record.signal(), dims=("sample", "lead")))
