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


@pytest.mark.parametrize("layout", ["Compact", "Extended"])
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


def agreeing(signal):
    """The signal with III, aVR, aVL and aVF exactly as the record derives them from I and II."""
    lead = {name: signal[:, ecgplug.LEAD_NAMES.index(name)] for name in ecgplug.LEAD_NAMES}
    out = signal.copy()
    for name, (a, b) in {"III": (-1.0, 1.0), "aVR": (-0.5, -0.5), "aVL": (1.0, -0.5), "aVF": (-0.5, 1.0)}.items():
        out[:, ecgplug.LEAD_NAMES.index(name)] = a * lead["I"] + b * lead["II"]
    return out


def test_units_and_the_eight_stored_leads(source_signal):
    stored = source_signal[:, [ecgplug.LEAD_NAMES.index(n) for n in ecgplug.STORED_LEAD_NAMES]]
    microvolts = ecgplug.encode(source_signal).to_bytes()
    # Limb leads that agree with I and II change nothing; the record derives them.
    assert ecgplug.encode(stored).to_bytes() == ecgplug.encode(agreeing(source_signal)).to_bytes()
    assert ecgplug.encode(source_signal / 1000, units="mV").to_bytes() == microvolts
    assert ecgplug.encode(source_signal / 1e6, units="V").to_bytes() == microvolts
    assert ecgplug.encode(source_signal.tolist()).to_bytes() == microvolts


def test_clipped_samples_are_reported(source_signal):
    loud = source_signal.copy()
    loud[100:200, 0] = 100_000.0  # 100 mV in lead I
    with pytest.warns(ecgplug.ClippingWarning, match="100 samples of lead I beyond what a record holds"):
        record = ecgplug.encode(loud)
    assert record.valid


def test_a_plain_signal_encodes_without_warnings(source_signal):
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        ecgplug.encode(source_signal)


def test_other_rates_are_resampled(source_signal):
    half_rate = source_signal[::2]  # 250 Hz
    with pytest.warns(ecgplug.EncodingWarning, match="resampled from 250 Hz to 500 Hz"):
        record = ecgplug.encode(half_rate, fs=250)
    decoded = record.signal()
    assert prd(decoded[:, 1], source_signal[:, 1]) < 20


def test_a_window_of_a_longer_signal(source_signal):
    longer = np.concatenate([np.zeros((1000, 12)), source_signal, np.zeros((500, 12))])
    with pytest.warns(ecgplug.EncodingWarning, match="kept the 10 s from 2 s"):
        windowed = ecgplug.encode(longer, start=2.0)
    np.testing.assert_array_equal(windowed.signal(), ecgplug.encode(source_signal).signal())


def test_named_columns_in_any_order(source_signal):
    order = ["V6", "aVF", "II", "V1", "V2", "I", "V3", "V4", "V5"]
    columns = source_signal[:, [ecgplug.LEAD_NAMES.index(name) for name in order]]
    # aVF alone of the limb leads the record derives: only the stored leads count.
    assert ecgplug.encode(columns, leads=order).to_bytes() == ecgplug.encode(agreeing(source_signal)).to_bytes()


def test_limb_leads_of_their_own_are_shared_out(source_signal):
    """Where the input's III, aVR, aVL and aVF are not what I and II derive, I and II are chosen for all six."""
    own = agreeing(source_signal)
    avl = ecgplug.LEAD_NAMES.index("aVL")
    own[:, avl] += 40 * np.sin(2 * np.pi * 8 * np.arange(5000) / 500)
    shared = ecgplug.encode(own).signal()
    derived = ecgplug.encode(agreeing(source_signal)).signal()
    assert prd(shared[:, avl], own[:, avl]) < prd(derived[:, avl], own[:, avl])


def test_units_are_detected_or_given(source_signal):
    millivolts = source_signal / 1000
    with pytest.raises(ecgplug.RecordError, match=r"looks like millivolts.*\(units='mV' or units='uV'\)"):
        ecgplug.encode(millivolts, units="auto")
    # Without units, as without --units in the tool: never a record of near zeros.
    with pytest.raises(ecgplug.RecordError, match=r"looks like millivolts"):
        ecgplug.encode(millivolts)
    assert ecgplug.encode(millivolts, units="uV").valid  # said so: taken as it is
    assert ecgplug.encode(millivolts, units="mV").to_bytes() == ecgplug.encode(source_signal).to_bytes()
    ecgplug.encode(source_signal, units="auto")


@pytest.mark.parametrize("change,arguments,message", [
    (lambda s: s[:, :11], {}, "needs leads"),
    (lambda s: s[0], {}, "shape"),
    (lambda s: s[:4000], {}, r"8.000 s; a record holds 10 s.*\(give fs= if the rate is not 500 Hz\)"),
    (lambda s: s, {"fs": 1000}, "5.000 s; a record holds 10 s"),    # 5000 samples at 1000 Hz are 5 s
    (lambda s: s, {"fs": 10}, "sampling rate 10 Hz"),
    (lambda s: s, {"start": 1.0}, "runs past the end"),
    (lambda s: s, {"start": -1.0}, "window start"),
    (lambda s: s, {"units": "furlongs"}, "units"),
    (lambda s: s, {"layout": "tiny"}, "layout"),
    (lambda s: s * 1000, {}, "lie beyond the 39 mV a record holds"),  # millivolts taken for microvolts
    (lambda s: s[:, :8], {"leads": ["I", "II", "III", "aVR", "aVL", "aVF", "V1", "V2"]}, "no lead V3, V4, V5, V6"),
    (lambda s: s[:, :2], {"leads": ["I"]}, "names each"),
    (lambda s: np.where(np.arange(5000)[:, None] == 1234, np.nan, s), {}, "row 1234, column I: nan"),
    (lambda s: np.where((np.arange(12) == 7)[None, :] & (np.arange(5000)[:, None] == 9), np.inf, s), {},
     "row 9, column V2: inf"),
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
    with pytest.raises(TypeError):
        ecgplug.encode(source_signal, fs="500")


def test_quality_trades_size_for_fidelity(source_signal):
    small = ecgplug.encode(source_signal, quality=1)
    close = ecgplug.encode(source_signal, quality=100)
    assert len(small.to_bytes()) < len(close.to_bytes())
    assert ecgplug.encode(source_signal, quality=50).to_bytes() == ecgplug.encode(source_signal).to_bytes()

    def error(record):
        decoded = record.signal()
        lead = source_signal[:, 1] - source_signal[:, 1].mean()
        ours = decoded[:, 1] - decoded[:, 1].mean()
        return np.sqrt(np.mean((lead - ours) ** 2))

    assert error(close) < error(small)
    for bad in (0, 101):
        with pytest.raises(ecgplug.RecordError, match="quality runs from 1"):
            ecgplug.encode(source_signal, quality=bad)
    with pytest.raises(TypeError):
        ecgplug.encode(source_signal, quality=50.5)


def test_effort_trades_time_for_fidelity(source_signal):
    quick = ecgplug.encode(source_signal, effort=0)
    default = ecgplug.encode(source_signal)
    assert ecgplug.encode(source_signal, effort=4).to_bytes() == default.to_bytes()
    assert quick.to_bytes() != default.to_bytes()

    def band_error(record):
        # The search weighs the error inside the band most; the plain fit of effort 0 does not.
        decoded = record.signal()
        error = decoded - decoded.mean(axis=0) - (source_signal - source_signal.mean(axis=0))
        smooth = np.apply_along_axis(lambda x: np.convolve(x, np.ones(5) / 5, mode="same"), 0, error)
        return np.sqrt(np.mean(smooth ** 2))

    assert band_error(default) < 0.8 * band_error(quick)
    for record in (quick, default):
        decoded = record.signal()
        for column, name in enumerate(ecgplug.LEAD_NAMES):
            assert prd(decoded[:, column], source_signal[:, column]) < 15, name
    for bad in (-1, 9):
        with pytest.raises(ecgplug.RecordError, match="effort runs from 0"):
            ecgplug.encode(source_signal, effort=bad)
    with pytest.raises(TypeError):
        ecgplug.encode(source_signal, effort=2.0)


def test_max_error_keeps_every_sample_within_it(source_signal):
    def worst(record):
        decoded = record.signal()
        derived = source_signal.copy()
        first, second = source_signal[:, 0], source_signal[:, 1]
        derived[:, 2:6] = np.stack([second - first, -(first + second) / 2, first - second / 2, second - first / 2], 1)
        return np.max(np.abs(derived - derived.mean(0) - decoded))

    # A limit that quality 1 meets already gives quality 1's record.
    lenient = worst(ecgplug.encode(source_signal, quality=1)) + 1.0
    record = ecgplug.encode(source_signal, max_error=lenient)
    assert record.to_bytes() == ecgplug.encode(source_signal, quality=1).to_bytes()
    assert worst(record) <= lenient
    with pytest.raises(ecgplug.RecordError, match="no record keeps within 0.5 uV: at quality 100"):
        ecgplug.encode(source_signal, max_error=0.5)
    for bad in (0, -1.0, float("nan"), float("inf")):
        with pytest.raises(ecgplug.RecordError, match="max_error is a positive number"):
            ecgplug.encode(source_signal, max_error=bad)
    with pytest.raises(ecgplug.RecordError, match="not both"):
        ecgplug.encode(source_signal, max_error=100.0, quality=20)
    with pytest.raises(TypeError):
        ecgplug.encode(source_signal, max_error="100")
