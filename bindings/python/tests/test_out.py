"""Signals into the caller's arrays (out=): every layout numpy gives fills
exactly the asked cells, and arrays that cannot take the samples are refused
before anything is written."""
import numpy as np
import pytest

import ecgplug
from conftest import SAMPLE_RECORDS

SENTINEL = -7


def views(shape, dtype):
    """(name, view, whole): arrays of `shape` in several layouts; `whole` is the
    array the view lies in, filled with a sentinel, to show the cells around it
    stay as they were."""
    rows, columns = shape
    made = []
    for name, order in (("column-major", "F"), ("row-major", "C")):
        whole = np.full(shape, SENTINEL, dtype=dtype, order=order)
        made.append((name, whole, whole))
    gappy = np.full((rows * 2 + 1, columns * 3), SENTINEL, dtype=dtype)
    made.append(("every other row, every third column", gappy[1::2, ::3], gappy))
    reversed_ = np.full(shape, SENTINEL, dtype=dtype, order="F")
    made.append(("rows and columns reversed", reversed_[::-1, ::-1], reversed_))
    return made


@pytest.mark.parametrize("units, dtype", [("uV", np.float64), ("mV", np.float64), ("raw", np.int16)])
@pytest.mark.parametrize("selection", [{}, {"leads": ["V5", "II"], "start": 100, "stop": 350}])
def test_signal_fills_any_layout(compact_bytes, units, dtype, selection):
    record = ecgplug.Record(compact_bytes)
    expected = record.signal(units, **selection)
    for name, view, whole in views(expected.shape, dtype):
        returned = record.signal(units, out=view, **selection)
        assert returned is view, name
        np.testing.assert_array_equal(view, expected, err_msg=name)
        assert np.count_nonzero(whole == SENTINEL) - np.count_nonzero(view == SENTINEL) == whole.size - view.size, name


def test_the_first_call_decodes_into_out(compact_bytes):
    expected = ecgplug.Record(compact_bytes).signal()
    out = np.zeros((5000, 12), order="C")
    ecgplug.Record(compact_bytes).signal(out=out)
    np.testing.assert_array_equal(out, expected)


def test_reference_beats_into_out(compact_bytes):
    record = ecgplug.Record(compact_bytes)
    out = np.empty((600, 12), dtype=np.int16)
    assert record.reference_beats("raw", out=out) is out
    np.testing.assert_array_equal(out, record.reference_beats("raw"))


def test_signals_fill_out_again_and_again():
    records = [ecgplug.read(path) for path in SAMPLE_RECORDS] * 2
    expected = ecgplug.signals(records, threads=3)
    for order in ("C", "F"):
        out = np.full(expected.shape, SENTINEL, dtype=np.float64, order=order)
        for _ in range(2):
            assert ecgplug.signals(records, threads=3, out=out) is out
            np.testing.assert_array_equal(out, expected)
    raw = np.empty((3, 5000, 2), dtype=np.int16)
    ecgplug.signals(records[:3], "raw", leads=["V6", "I"], out=raw)
    np.testing.assert_array_equal(raw[2], records[2].signal("raw", leads=["V6", "I"]))


def unaligned(shape):
    buffer = bytearray(8 * int(np.prod(shape)) + 1)
    return np.frombuffer(buffer, dtype=np.float64, offset=1).reshape(shape)


def read_only(shape):
    array = np.zeros(shape)
    array.flags.writeable = False
    return array


@pytest.mark.parametrize("make, error", [
    (lambda: np.zeros((5000, 12), dtype=np.float32), ValueError),
    (lambda: np.zeros((5000, 12), dtype=np.int16), ValueError),     # float64 asked
    (lambda: np.zeros((5000, 12), dtype=">f8"), ValueError),        # not the machine's byte order
    (lambda: np.zeros((5000, 11)), ValueError),
    (lambda: np.zeros((12, 5000)), ValueError),
    (lambda: np.zeros(60000), ValueError),
    (lambda: read_only((5000, 12)), ValueError),
    (lambda: unaligned((5000, 12)), ValueError),
    (lambda: [[0.0] * 12] * 5000, TypeError),
])
def test_arrays_that_cannot_take_the_samples_are_refused(compact_bytes, make, error):
    record = ecgplug.Record(compact_bytes)
    out = make()
    before = np.array(out, copy=True)
    with pytest.raises(error):
        record.signal(out=out)
    np.testing.assert_array_equal(np.asarray(out), before)
    with pytest.raises((TypeError, ValueError)):
        ecgplug.signals([record], out=out)
    with pytest.raises(ValueError):
        record.signal("raw", out=np.zeros((5000, 12)))  # int16 asked


def test_a_record_that_does_not_decode_leaves_out_alone(compact_bytes):
    with pytest.warns(ecgplug.ChecksumWarning):
        broken = ecgplug.Record(compact_bytes[:3000], strict=False)
    out = np.full((5000, 12), SENTINEL, dtype=np.float64)
    with pytest.raises(ecgplug.RecordError, match="do not decode"):
        broken.signal(out=out)
    assert np.all(out == SENTINEL)


def test_signals_of_a_prefixed_record_stood_twice_equal_its_signal(compact_bytes):
    # The batch decodes copies of the context: the "HDR" prefix the library
    # removes must already be gone from the record they copy.
    prefixed = ecgplug.Record(b"HDR" + bytes(125) + compact_bytes)
    plain = ecgplug.Record(compact_bytes)
    stacked = ecgplug.signals([prefixed, plain, prefixed], threads=3)
    for index in range(3):
        np.testing.assert_array_equal(stacked[index], plain.signal())
