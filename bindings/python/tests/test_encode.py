"""Encoding a signal into a record and reading it back."""
import datetime as dt
import warnings

import numpy as np
import pytest

import ecgplug
from conftest import EXAMPLES


@pytest.fixture(scope="module")
def source_signal():
    """A real 12-lead signal in microvolts: a sample record's decoded rhythm."""
    return ecgplug.read(EXAMPLES / "HR06004-compact.rec").signal()


def prd(got, expected):
    return 100 * np.sqrt(np.sum((got - expected) ** 2) / np.sum(expected ** 2))


@pytest.mark.parametrize("layout", ["compact", "extended"])
def test_encode_then_read(source_signal, layout):
    record = ecgplug.encode(source_signal, layout=layout,
                            fields={"name": "ENCODED", 3009: dt.datetime(2020, 1, 2, 3, 4)})
    assert record.layout == layout and record.valid and record.checksum_ok
    again = ecgplug.read(record.to_bytes())
    assert again["name"] == "ENCODED" and again["date"] == dt.datetime(2020, 1, 2, 3, 4)
    decoded = again.signal()
    assert decoded.shape == (5000, 12)
    # The limb leads are derived from I and II; every lead comes back close to the input.
    for column, name in enumerate(ecgplug.LEAD_NAMES):
        assert prd(decoded[:, column], source_signal[:, column]) < 15, name
    assert len(again.beats.positions) > 5


def test_units_and_the_eight_stored_leads(source_signal):
    stored = source_signal[:, [ecgplug.LEAD_NAMES.index(n) for n in ecgplug.STORED_LEAD_NAMES]]
    microvolts = ecgplug.encode(source_signal).to_bytes()
    assert ecgplug.encode(stored).to_bytes() == microvolts
    assert ecgplug.encode(source_signal / 1000, units="mV").to_bytes() == microvolts
    assert ecgplug.encode(source_signal.tolist()).to_bytes() == microvolts


def test_clipped_samples_are_reported(source_signal):
    loud = source_signal.copy()
    loud[100:200, 0] = 100_000.0  # 100 mV in lead I
    with pytest.warns(ecgplug.ClippingWarning, match="lead I "):
        record = ecgplug.encode(loud)
    assert record.valid


def test_a_plain_signal_encodes_without_warnings(source_signal):
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        ecgplug.encode(source_signal)


@pytest.mark.parametrize("change,arguments,message", [
    (lambda s: s[:, :11], {}, "shape"),
    (lambda s: s[0], {}, "shape"),
    (lambda s: s[:4000], {}, "5000 samples"),
    (lambda s: s, {"fs": 250}, "500 Hz"),
    (lambda s: s, {"units": "furlongs"}, "units"),
    (lambda s: s, {"layout": "tiny"}, "layout"),
    (lambda s: np.where(np.arange(5000)[:, None] == 1234, np.nan, s), {}, r"row 1234, column 0 \(I\)"),
    (lambda s: np.where((np.arange(12) == 7)[None, :] & (np.arange(5000)[:, None] == 9), np.inf, s), {},
     r"row 9, column 7 \(V2\)"),
    (lambda s: [["a"] * 12] * 5000, {}, "numbers"),
    (lambda s: s, {"fields": {"name": "x" * 50}}, "too long"),
    (lambda s: s, {"fields": {"beat-count": 1}}, "cannot be written"),
])
def test_signals_that_cannot_be_encoded(source_signal, change, arguments, message):
    with pytest.raises(ecgplug.RecordError, match=message):
        ecgplug.encode(change(source_signal), **arguments)


def test_unknown_field_in_encode(source_signal):
    with pytest.raises(KeyError):
        ecgplug.encode(source_signal, fields={"no-such-item": 1})
