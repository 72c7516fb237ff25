"""Decoded signals: the WaveBlock as committed digests and the library's items
give it, the tool's decode output, unit conversion and selection."""
import io
import threading

import numpy as np
import pytest

import ecgplug
from conftest import EXAMPLES, SAMPLE_RECORDS


def fnv1a64(data: bytes) -> str:
    value = 0xCBF29CE484222325
    for byte in data:
        value = ((value ^ byte) * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
    return f"{value:016x}"


def committed_digests():
    digests = {}
    for line in (EXAMPLES / "waveblock-digests.txt").read_text().splitlines():
        if line and not line.startswith("#"):
            name, *values = line.split()
            digests[name] = values
    return digests


def test_every_sample_record_has_a_digest():
    assert sorted(committed_digests()) == sorted(path.name for path in SAMPLE_RECORDS)


def test_signal_holds_the_decoded_waveblock(sample_path):
    record = ecgplug.read(sample_path)
    raw = record.signal("raw")
    beats = record.reference_beats("raw")
    assert raw.shape == (5000, 12) and raw.dtype == np.int16
    assert beats.shape == (600, 12) and beats.dtype == np.int16
    # Back to WaveBlock order: the digests cover each rhythm lead, then the reference area.
    order = [ecgplug.LEAD_NAMES.index(name) for name in ecgplug.WAVEBLOCK_LEAD_NAMES]
    digests = [fnv1a64(raw[:, column].astype("<i2").tobytes()) for column in order]
    digests.append(fnv1a64(beats[:, order].T.astype("<i2").tobytes()))
    assert digests == committed_digests()[sample_path.name]


def test_signal_columns_equal_the_lead_items(sample_path):
    record = ecgplug.read(sample_path)
    raw = record.signal("raw")
    beats = record.reference_beats("raw")
    for column, name in enumerate(ecgplug.LEAD_NAMES):
        position = ecgplug.WAVEBLOCK_LEAD_NAMES.index(name)
        np.testing.assert_array_equal(raw[:, column], record[3700 + position], err_msg=name)
        np.testing.assert_array_equal(beats[:, column], record[3730 + position], err_msg=name)


@pytest.mark.parametrize("options,method,units", [
    ((), "signal", "uV"),
    (("--raw",), "signal", "raw"),
    (("--reference",), "reference_beats", "uV"),
])
def test_signal_equals_the_tool_decode(tool, sample_path, options, method, units):
    lines = tool("decode", sample_path, "-o", "-", *options).stdout.splitlines()
    # The names carry the units, "I (uV)".
    assert [name.split(" (")[0] for name in lines[0].split(",")[1:]] == list(ecgplug.LEAD_NAMES)
    # A units row may follow the header (its time cell is "s").
    body = lines[2:] if lines[1].startswith("s,") else lines[1:]
    expected = np.loadtxt(io.StringIO("\n".join(body)), delimiter=",")[:, 1:]
    got = getattr(ecgplug.read(sample_path), method)(units)
    np.testing.assert_array_equal(got, expected)


def test_units_scale_the_same_samples(compact_bytes):
    record = ecgplug.Record(compact_bytes)
    raw = record.signal("raw").astype(np.float64)
    assert record.signal().dtype == np.float64
    np.testing.assert_array_equal(record.signal("uV"), raw * 1.25)
    np.testing.assert_allclose(record.signal("mV"), raw * 1.25e-3)
    np.testing.assert_array_equal(record.reference_beats(), record.reference_beats("raw") * 2.5)
    np.testing.assert_allclose(record.p_signal, record.signal("mV"))
    assert record.fs == 500 and record.signal_units == ("uV",) * 12 and record.sig_name == list(ecgplug.LEAD_NAMES)
    # Each lead is contiguous in memory (column-major), as per-lead processing wants it.
    assert record.signal().flags.f_contiguous and record.signal().flags.writeable


def test_selection_equals_slicing(compact_bytes):
    record = ecgplug.Record(compact_bytes)
    whole = record.signal()
    np.testing.assert_array_equal(record.signal(leads=["V5", "II"]), whole[:, [10, 1]])
    # Names as the tool's --leads spells them, in any case.
    np.testing.assert_array_equal(record.signal(leads=["iii", "I"]), whole[:, [2, 0]])
    np.testing.assert_array_equal(record.signal(start=100, stop=350), whole[100:350])
    np.testing.assert_array_equal(record.signal(leads=["aVF"], start=4999), whole[4999:, [5]])
    np.testing.assert_array_equal(record.reference_beats(leads=["III"], stop=10),
                                  record.reference_beats()[:10, [2]])


@pytest.mark.parametrize("arguments,error", [
    ({"units": "volts"}, ecgplug.RecordError),
    ({"leads": ["V7"]}, ecgplug.RecordError),
    ({"leads": ["II", "ii"]}, ecgplug.RecordError),   # named twice
    ({"leads": ["II,V5"]}, ecgplug.RecordError),
    ({"leads": [1]}, TypeError),                      # names only, as the tool's --leads
    ({"leads": "II"}, TypeError),
    ({"leads": [1.5]}, TypeError),
    ({"start": 10, "stop": 10}, ecgplug.RecordError),
    ({"start": -1}, ecgplug.RecordError),
    ({"stop": 5001}, ecgplug.RecordError),
    ({"start": 1.0}, TypeError),
])
def test_bad_selections_raise(compact_bytes, arguments, error):
    with pytest.raises(error):
        ecgplug.Record(compact_bytes).signal(**arguments)


def test_reference_beats_end_at_600(compact_bytes):
    with pytest.raises(ecgplug.RecordError):
        ecgplug.Record(compact_bytes).reference_beats(stop=601)


def test_threads_decode_the_same_signals():
    records = [ecgplug.read(path) for path in SAMPLE_RECORDS]
    expected = [record.signal() for record in records]
    results = {}

    def work(worker):
        for round_ in range(3):
            for index, path in enumerate(SAMPLE_RECORDS):
                # Fresh records and one shared record, on every thread at once.
                results[worker, round_, index] = (ecgplug.read(path).signal(), records[index].signal())

    threads = [threading.Thread(target=work, args=(worker,)) for worker in range(8)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert len(results) == 8 * 3 * len(SAMPLE_RECORDS)
    for (_, _, index), (fresh, shared) in results.items():
        np.testing.assert_array_equal(fresh, expected[index])
        np.testing.assert_array_equal(shared, expected[index])


def test_beats_follow_the_beat_table(tool, sample_path):
    record = ecgplug.read(sample_path)
    items = __import__("json").loads(tool("info", sample_path, "--json", "--no-samples").stdout)["items"]
    intervals = items["3719"]["value"]
    beats = record.beats
    assert len(beats.positions) == len(beats.types) == items["3717"]["value"] > 0
    # Positions in samples at 500 Hz: the item's thousandths of a second, summed, halved.
    np.testing.assert_array_equal(beats.positions, np.cumsum(intervals) // 2)
    np.testing.assert_array_equal(beats.types, items["3718"]["value"])
    assert np.all(np.diff(beats.positions) > 0) and beats.positions[-1] < 5000
    marks = record.marks
    assert len(marks.positions) == items["4077"]["value"]
    np.testing.assert_array_equal(marks.positions, items.get("4078", {}).get("value") or [])
    groups = record.header_groups
    assert groups and groups[0]["group-span"] == items["3712"]["value"][0]


def test_signals_of_many_records_equal_each_record():
    records = [ecgplug.read(path) for path in SAMPLE_RECORDS] * 3
    for threads in (1, 4):
        stacked = ecgplug.signals(records, threads=threads)
        assert stacked.shape == (len(records), 5000, 12)
        for index, record in enumerate(records):
            np.testing.assert_array_equal(stacked[index], record.signal())
    raw = ecgplug.signals(records[:3], "raw", leads=["V6", "I"])
    assert raw.dtype == np.int16 and raw.shape == (3, 5000, 2)
    np.testing.assert_array_equal(raw[1], records[1].signal("raw", leads=["V6", "I"]))
    assert ecgplug.signals([]).shape == (0, 5000, 12)


def test_signals_name_the_record_that_does_not_decode(compact_bytes):
    with pytest.warns(ecgplug.ChecksumWarning):
        broken = ecgplug.Record(compact_bytes[:3000], strict=False)
    with pytest.raises(ecgplug.RecordError, match="record 1: the waveforms do not decode"):
        ecgplug.signals([ecgplug.Record(compact_bytes), broken])
    with pytest.raises(TypeError):
        ecgplug.signals([compact_bytes])
    with pytest.raises(ValueError):
        ecgplug.signals([broken], threads=0)


@pytest.mark.parametrize("units", ["uV", "mV"])
def test_the_default_signal_equals_the_general_path(sample_path, units):
    # signal() with no selection decodes and fills in one step; naming every lead takes the general way.
    record = ecgplug.read(sample_path)
    general = record.signal(units, leads=list(ecgplug.LEAD_NAMES))
    np.testing.assert_array_equal(record.signal(units), general)
    out = np.full((5000, 12), np.nan)
    assert ecgplug.read(sample_path).signal(units, out=out) is out
    np.testing.assert_array_equal(out, general)


def test_threads_reading_beside_a_thread_that_keeps_the_gil():
    # A thread that runs Python without pause holds the GIL for long stretches:
    # readers coming back from a decode wait for it the usual way and all finish.
    expected = [ecgplug.read(path).signal() for path in SAMPLE_RECORDS]
    stop = threading.Event()
    results = []

    def busy():
        while not stop.is_set():
            sum(range(1000))

    def read_all():
        results.append([ecgplug.read(path).signal() for path in SAMPLE_RECORDS])

    spinner = threading.Thread(target=busy)
    spinner.start()
    readers = [threading.Thread(target=read_all) for _ in range(4)]
    for reader in readers:
        reader.start()
    for reader in readers:
        reader.join()
    stop.set()
    spinner.join()
    assert len(results) == 4
    for signals in results:
        for got, want in zip(signals, expected):
            np.testing.assert_array_equal(got, want)
