"""ecgplug.dataset.export: one zarr store, read back by zarr, compared with the
tool's decode and with a record read on its own."""
import hashlib
import json
import shutil

import numpy as np
import pytest
import zarr

import ecgplug
import ecgplug.dataset
from conftest import SAMPLE_RECORDS


def test_rows_match_the_records_and_a_second_export_appends(tmp_path, tool):
    folder = tmp_path / "in"
    (folder / "sub").mkdir(parents=True)
    for record in SAMPLE_RECORDS[:3]:
        shutil.copy(record, folder / "sub")
    (folder / "broken.rec").write_bytes(b"\x00" * 500)
    store = tmp_path / "ecg.zarr"

    assert ecgplug.dataset.export([folder], store, chunk_records=2) == {"records": 4, "failed": 1, "skipped": 0}
    assert ecgplug.dataset.export([SAMPLE_RECORDS[3]], store, chunk_records=2) == {"records": 1, "failed": 0, "skipped": 0}

    group = zarr.open_group(str(store), mode="r")
    files = list(group["metadata/file"][:])
    expected_files = [str(folder / "broken.rec")] + [str(folder / "sub" / p.name) for p in SAMPLE_RECORDS[:3]]
    assert files == expected_files + [str(SAMPLE_RECORDS[3])]
    signals = group["signals"]
    assert signals.shape == (5, 5000, 12) and signals.dtype == np.int16 and signals.chunks[0] == 2
    assert signals.attrs["microvolts_per_unit"] == 1.25
    assert signals.attrs["lead_names"] == ["I", "II", "III", "aVR", "aVL", "aVF", "V1", "V2", "V3", "V4", "V5", "V6"]
    assert group["reference_beats"].attrs["microvolts_per_unit"] == 2.5

    decoded = list(group["metadata/decoded"][:])
    errors = list(group["metadata/error"][:])
    assert decoded == [False, True, True, True, True]
    assert "broken.rec" in errors[0] and errors[1:] == [""] * 4
    assert not signals[0].any()

    for row, path in enumerate(files[1:], start=1):
        csv = tool("decode", path, "--raw", "-o", "-").stdout.splitlines()
        body = [line for line in csv[1:] if not line.startswith("s,")]
        columns = np.array([line.split(",")[1:] for line in body], dtype=np.int16)
        np.testing.assert_array_equal(signals[row], columns)
        record = ecgplug.read(path)
        np.testing.assert_array_equal(group["reference_beats"][row], record.reference_beats("raw"))
        beat_rows = group["beats/record"][:] == row
        np.testing.assert_array_equal(group["beats/sample"][:][beat_rows], record.beats.positions)
        np.testing.assert_array_equal(group["beats/type"][:][beat_rows], record.beats.types)
        fields = json.loads(group["metadata/fields"][row])
        assert fields["name"] == record["name"] and fields["date"] == record["date"].isoformat()
        assert group["metadata/checksum_ok"][row] == record.checksum_ok
        assert group["metadata/layout"][row] == record.layout


def test_an_interrupted_append_leaves_the_rows_aligned(tmp_path, monkeypatch):
    store = tmp_path / "ecg.zarr"
    ecgplug.dataset.export([SAMPLE_RECORDS[0]], store)
    real_append = zarr.core.Array.append

    def interrupted(self, data, axis=0):
        if self.path == "metadata/error":
            raise KeyboardInterrupt
        return real_append(self, data, axis)

    monkeypatch.setattr(zarr.core.Array, "append", interrupted)
    with pytest.raises(KeyboardInterrupt):
        ecgplug.dataset.export([SAMPLE_RECORDS[1]], store)
    monkeypatch.setattr(zarr.core.Array, "append", real_append)

    ecgplug.dataset.export([SAMPLE_RECORDS[2]], store)
    group = zarr.open_group(str(store), mode="r")
    files = list(group["metadata/file"][:])
    assert files == [str(SAMPLE_RECORDS[0]), str(SAMPLE_RECORDS[2])]
    for name in ("signals", "reference_beats", "metadata/layout", "metadata/error", "metadata/decoded"):
        assert group[name].shape[0] == 2, name
    np.testing.assert_array_equal(group["signals"][1], ecgplug.read(SAMPLE_RECORDS[2]).signal("raw"))
    assert group["beats/record"][:].max() == 1


def test_a_store_whose_rows_disagree_is_refused_untouched(tmp_path):
    store = tmp_path / "ecg.zarr"
    ecgplug.dataset.export([SAMPLE_RECORDS[0]], store)
    zarr.open_group(str(store), mode="a")["metadata/file"].resize(0)
    with pytest.raises(ecgplug.RecordError, match="metadata/file"):
        ecgplug.dataset.export([SAMPLE_RECORDS[1]], store)
    assert zarr.open_group(str(store), mode="r")["signals"].shape[0] == 1
    foreign = tmp_path / "foreign.zarr"
    zarr.open_group(str(foreign), mode="w").create_dataset("signals", data=np.zeros((3, 100)))
    with pytest.raises(ecgplug.RecordError, match="signals"):
        ecgplug.dataset.export([SAMPLE_RECORDS[1]], foreign)
    record = tmp_path / "a.rec"
    shutil.copy(SAMPLE_RECORDS[0], record)
    with pytest.raises(ecgplug.RecordError, match="a file, not a zarr store"):
        ecgplug.dataset.export([SAMPLE_RECORDS[1]], record)
    assert record.read_bytes() == SAMPLE_RECORDS[0].read_bytes()


def test_an_export_run_again_writes_no_row_twice_and_resumes_where_it_stopped(tmp_path, monkeypatch):
    folder = tmp_path / "in"
    folder.mkdir()
    for record in SAMPLE_RECORDS[:5]:
        shutil.copy(record, folder)
    (folder / "broken.rec").write_bytes(b"\x00" * 500)
    store = tmp_path / "ecg.zarr"
    names = sorted(path.name for path in folder.iterdir())

    # Stopped in its second chunk: the first chunk's rows stay, the rest follow on the next run.
    real_append = ecgplug.dataset._append_rows
    calls = []

    def stopped_in_the_second_chunk(group, rows):
        calls.append(len(rows))
        if len(calls) == 2:
            raise KeyboardInterrupt
        return real_append(group, rows)

    monkeypatch.setattr(ecgplug.dataset, "_append_rows", stopped_in_the_second_chunk)
    with pytest.raises(KeyboardInterrupt):
        ecgplug.dataset.export([folder], store, chunk_records=2)
    monkeypatch.setattr(ecgplug.dataset, "_append_rows", real_append)
    assert zarr.open_group(str(store), mode="r")["signals"].shape[0] == 2

    assert ecgplug.dataset.export([folder], store, chunk_records=2) == {"records": 4, "failed": 1, "skipped": 2}
    assert ecgplug.dataset.export([folder], store, chunk_records=2) == {"records": 0, "failed": 0, "skipped": 6}
    group = zarr.open_group(str(store), mode="r")
    assert [path.rsplit("/", 1)[1] for path in group["metadata/file"][:]] == names
    assert set(group["beats/record"][:]) == {row for row, name in enumerate(names) if name != "broken.rec"}
    digests = list(group["metadata/sha256"][:])
    assert digests[names.index(SAMPLE_RECORDS[0].name)] == hashlib.sha256(SAMPLE_RECORDS[0].read_bytes()).hexdigest()

    # A file whose content changed gets a row of its own; the old row stays.
    changed = folder / SAMPLE_RECORDS[0].name
    record = ecgplug.read(changed)
    record.set("name", "CHANGED")
    record.save(changed, backup=False)
    assert ecgplug.dataset.export([folder], store) == {"records": 1, "failed": 0, "skipped": 5}
    group = zarr.open_group(str(store), mode="r")
    assert group["metadata/file"][-1] == str(changed)
    assert json.loads(group["metadata/fields"][-1])["name"] == "CHANGED"
    assert group["metadata/sha256"][-1] == hashlib.sha256(changed.read_bytes()).hexdigest()
