"""What the package promises as the tool does: paths taken as open() takes them,
one answer for stacked "HDR" prefixes, a Record safe to share between threads,
damage never hidden, and the wfdb-style names in wfdb's units."""
import datetime
import os
import pickle
import sys
import threading
import warnings

import numpy as np
import pytest

import ecgplug
from conftest import EXAMPLES

LATIN1_NAME = b"caf\xe9.rec"  # as os.listdir(b".") gives a Latin-1 name: no UTF-8
PREFIX = b"HDR" + bytes(125)


@pytest.fixture
def latin1_record(tmp_path, compact_bytes):
    path = os.path.join(os.fsencode(tmp_path), LATIN1_NAME)
    with open(path, "wb") as file:
        file.write(compact_bytes)
    return path


@pytest.fixture
def damaged_bytes(compact_bytes):
    damaged = bytearray(compact_bytes)
    damaged[-10] ^= 0xFF  # a stream byte: the stored checksum no longer matches
    return bytes(damaged)


# --- paths ---------------------------------------------------------------------

def test_a_name_that_is_no_utf8_reads_in_every_form_open_takes(latin1_record, tmp_path):
    text = os.fsdecode(latin1_record)  # str with the byte escaped, as os.listdir(str) gives it
    expected = ecgplug.read(EXAMPLES / "HR06004-compact.rec").signal()
    [entry_of_bytes] = list(os.scandir(os.fsencode(tmp_path)))
    [entry_of_text] = list(os.scandir(tmp_path))
    for source in (text, tmp_path / os.fsdecode(LATIN1_NAME), entry_of_bytes, entry_of_text):
        record = ecgplug.read(source)
        assert record.source == text
        np.testing.assert_array_equal(record.signal(), expected)


@pytest.mark.parametrize("as_path", [os.fsencode, os.fsdecode], ids=["bytes", "str"])
def test_save_takes_bytes_and_str_names(latin1_record, as_path):
    record = ecgplug.read(os.fsdecode(latin1_record))
    record.set("name", "SAVED")
    record.save(as_path(latin1_record), backup=False)
    assert ecgplug.read(os.fsdecode(latin1_record))["name"] == "SAVED"
    fresh = latin1_record + b".new.rec"
    record.save(as_path(fresh))
    assert open(fresh, "rb").read() == record.to_bytes()


class _BytesPath(os.PathLike):
    """An os.PathLike of bytes, as read() takes a bytes name."""

    def __init__(self, path):
        self.path = os.fsencode(path)

    def __fspath__(self):
        return self.path


_NUL_CALLS = {
    "read": lambda path: ecgplug.read(path),
    "save": lambda path: ecgplug.read(EXAMPLES / "HR06004-compact.rec").save(path),
    "export": lambda path: ecgplug.dataset.export([path], os.fsdecode(os.fspath(path)).replace("\0", "") + "-store"),
    "convert": lambda path: ecgplug.distributed.convert([path], os.fsdecode(os.fspath(path)).replace("\0", "") + "-out"),
}
_NUL_PATHS = {"str": str, "bytes-pathlike": _BytesPath, "bytes": os.fsencode}


# read() takes bytes as the record's bytes: a bytes name comes to it as an os.PathLike.
@pytest.mark.parametrize("call, make", [(call, make) for call in _NUL_CALLS for make in _NUL_PATHS
                                         if (call, make) != ("read", "bytes")])
def test_an_embedded_nul_is_refused_not_cut(tmp_path, compact_bytes, call, make):
    import ecgplug.dataset  # noqa: F401
    import ecgplug.distributed  # noqa: F401
    cut = tmp_path / "a.rec"
    cut.write_bytes(compact_bytes)  # the file a path cut at the NUL would name
    with pytest.raises(ValueError, match="null"):
        _NUL_CALLS[call](_NUL_PATHS[make](f"{cut}\0.other"))
    assert cut.read_bytes() == compact_bytes
    assert sorted(path.name for path in tmp_path.iterdir()) == ["a.rec"]


def test_save_names_the_target_it_cannot_write(tmp_path, compact_bytes):
    record = ecgplug.Record(compact_bytes)
    missing = os.fsencode(tmp_path) + b"/no/such/folder/" + LATIN1_NAME
    with pytest.raises(FileNotFoundError) as raised:
        record.save(missing)
    assert raised.value.filename == os.fsdecode(missing)
    with pytest.raises(TypeError, match="str, bytes or os.PathLike"):
        record.save(12)


def test_export_of_a_folder_with_a_name_that_is_no_utf8(latin1_record, tmp_path):
    import zarr
    import ecgplug.dataset
    folder = os.path.dirname(latin1_record)
    assert ecgplug.dataset.export([folder], os.fsencode(tmp_path) + b"/store.zarr")["records"] == 1
    group = zarr.open_group(str(tmp_path / "store.zarr"), mode="r")
    assert list(group["metadata/file"][:]) == [os.fsdecode(os.path.dirname(latin1_record)) + "/caf\\xe9.rec"]
    assert list(group["metadata/decoded"][:]) == [True]


# --- stacked "HDR" prefixes: the tool's answer everywhere -----------------------

@pytest.mark.parametrize("prefixes", [0, 1, 2, 3, 4])
def test_stacked_prefixes_get_the_tools_answer_everywhere(tool, tmp_path, compact_bytes, prefixes):
    data = PREFIX * prefixes + compact_bytes
    path = tmp_path / "prefixed.rec"
    path.write_bytes(data)
    checked = tool("check", path, check=False)
    is_record = checked.returncode == 0
    assert checked.returncode in (0, 1)
    kept = ecgplug.Record(data, strict=False)
    # The same answer however often, and however the record is asked.
    assert [kept.valid for _ in range(3)] == [is_record] * 3
    assert (kept.layout == "Compact") == is_record and (kept.layout is None) != is_record
    assert kept.to_bytes() == data
    if is_record:
        assert ecgplug.read(path).valid and ecgplug.Record(data).valid
        kept.set("name", "EDITED")
        kept.save(path, backup=False)
        saved = path.read_bytes()
        assert saved[:128 * prefixes] == data[:128 * prefixes] and len(saved) == len(data)
        assert ecgplug.read(path)["name"] == "EDITED"
        return
    message = checked.stdout.strip().splitlines()[0]  # the file and why, as check lists it
    with pytest.raises(ecgplug.RecordError) as raised:
        ecgplug.read(path)
    assert str(raised.value) == message
    with pytest.raises(ecgplug.RecordError, match="not a record"):
        ecgplug.Record(data)
    assert kept.fields == {} and not kept.checksum_ok
    with pytest.raises(ecgplug.RecordError, match="not a record"):
        kept.signal()
    with pytest.raises(ecgplug.RecordError):
        kept.set("name", "X")
    with pytest.raises(ecgplug.RecordError, match="not a record"):
        kept.save(tmp_path / "new.rec")
    assert kept.to_bytes() == data and [kept.valid for _ in range(2)] == [False, False]


# --- threads ---------------------------------------------------------------------

def test_a_record_shared_by_threads_loses_no_edit_and_gives_the_right_reasons(compact_bytes):
    record = ecgplug.Record(compact_bytes)
    fields = ["id", "name", "text-3002", "text-3382"]
    refusals = {"id": ("y" * 40, "at most 12"), "name": ("x" * 80, "at most 40"),
                "text-3002": ("z" * 300, "too long"), "text-3382": ("w" * 300, "too long")}
    problems = []
    done = threading.Event()

    def writer(field):
        for step in range(150):
            value = f"{field[:2]}{step}"
            record.set(field, value)
            bad, reason = refusals[field]
            try:
                record.set(field, bad)
                problems.append(f"{field}: {bad!r} accepted")
            except ecgplug.RecordError as refused:
                if reason not in str(refused):
                    problems.append(f"{field}: wrong reason {refused}")
            if record[field].strip() != value:
                problems.append(f"{field}: {record[field]!r} after setting {value!r}")

    def reader():
        while not done.is_set():
            if not record.checksum_ok or not record.valid:
                problems.append("checksum_ok or valid False mid-edit")
            record.to_bytes()

    interval = sys.getswitchinterval()
    sys.setswitchinterval(1e-6)
    try:
        readers = [threading.Thread(target=reader) for _ in range(2)]
        writers = [threading.Thread(target=writer, args=(field,)) for field in fields]
        for thread in readers + writers:
            thread.start()
        for thread in writers:
            thread.join()
        done.set()
        for thread in readers:
            thread.join()
    finally:
        sys.setswitchinterval(interval)
    assert problems == []
    again = ecgplug.Record(record.to_bytes())
    assert [again[field].strip() for field in fields] == [f"{field[:2]}149" for field in fields]
    assert again.checksum_ok


# --- damage ---------------------------------------------------------------------------

def test_a_damaged_record_warns_and_its_samples_need_checksum_false(tmp_path, damaged_bytes, compact_bytes):
    path = tmp_path / "damaged.rec"
    path.write_bytes(damaged_bytes)
    with pytest.warns(ecgplug.ChecksumWarning, match="damaged") as warned:
        record = ecgplug.read(path)
    assert len(warned) == 1 and warned[0].filename == __file__ and str(path) in str(warned[0].message)
    assert not record.checksum_ok
    for call in (record.signal, record.reference_beats, lambda: record.p_signal,
                 lambda: ecgplug.signals([record]), lambda: record["lead-II"]):
        with pytest.raises(ecgplug.RecordError, match="checksum=False"):
            call()
    decoded = record.signal(checksum=False)
    assert decoded.shape == (5000, 12)
    np.testing.assert_array_equal(ecgplug.signals([record], checksum=False)[0], decoded)
    assert record.reference_beats(checksum=False).shape == (600, 12)
    # An edit recomputes the checksum; the damage stays known, also in a pickled copy.
    record.set("name", "X")
    assert record.checksum_ok
    with pytest.raises(ecgplug.RecordError, match="damaged"):
        record.signal()
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        copy = pickle.loads(pickle.dumps(record))
    with pytest.raises(ecgplug.RecordError, match="damaged"):
        copy.signal()
    # Without strict the damage warns all the same and the samples come.
    with pytest.warns(ecgplug.ChecksumWarning):
        lenient = ecgplug.Record(damaged_bytes, strict=False)
    np.testing.assert_array_equal(lenient.signal(), decoded)


def test_an_intact_record_warns_nothing(compact_bytes):
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        for source in (compact_bytes, EXAMPLES / "HR06004-extended.rec", PREFIX + compact_bytes):
            record = ecgplug.read(source)
            assert record.signal().shape == (5000, 12)


def test_export_keeps_damaged_rows_marked_and_warns_once(tmp_path, damaged_bytes, compact_bytes):
    import zarr
    import ecgplug.dataset
    for name, data in (("a.rec", damaged_bytes), ("b.rec", compact_bytes), ("c.rec", damaged_bytes)):
        (tmp_path / name).write_bytes(data)
    with pytest.warns(ecgplug.ChecksumWarning, match="^2 record") as warned:
        ecgplug.dataset.export([tmp_path / "a.rec", tmp_path / "b.rec", tmp_path / "c.rec"], tmp_path / "s.zarr")
    assert len(warned) == 1
    group = zarr.open_group(str(tmp_path / "s.zarr"), mode="r")
    assert list(group["metadata/checksum_ok"][:]) == [False, True, False]
    assert list(group["metadata/decoded"][:]) == [True, True, True]


# --- wfdb-style names ----------------------------------------------------------------

def test_wfdb_names_follow_wfdb_and_units_match_values(tool, tmp_path, compact_bytes):
    record = ecgplug.Record(compact_bytes)
    assert record.units == ["mV"] * 12 and record.signal_units == ("uV",) * 12
    assert record.n_sig == len(record.sig_name) == record.p_signal.shape[1] == 12
    assert record.sig_len == record.p_signal.shape[0] == 5000 and record.fs == 500
    assert record.sig_name == list(record.lead_names)
    np.testing.assert_allclose(record.p_signal * 1000.0, record.signal(), rtol=1e-12)
    assert record.base_datetime == record["date"] and isinstance(record.base_datetime, datetime.datetime)
    assert record.comments[0] == f"id: {record['id']}" and f"name: {record['name']}" in record.comments
    # The tool's WFDB record states the same units and gains for the same values.
    tool("convert", EXAMPLES / "HR06004-compact.rec", "-o", tmp_path, "--to", "wfdb")
    [header] = list(tmp_path.glob("*.hea"))
    lines = [line.split() for line in header.read_text().splitlines()[1:13]]
    names = [line[-1] for line in lines]
    gains = [line[2] for line in lines]
    dat = np.fromfile(tmp_path / lines[0][0], dtype="<i2").reshape(-1, 12)
    for column, (name, gain) in enumerate(zip(names, gains)):
        value, unit = gain.split("/")  # "800(0)/mV": 800 units per mV, baseline 0
        millivolts = dat[:, column] / float(value.split("(")[0]) * {"mV": 1.0, "uV": 1e-3}[unit]
        np.testing.assert_allclose(millivolts, record.p_signal[:, record.sig_name.index(name)], atol=1e-9)
