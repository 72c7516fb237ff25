"""Reading records from files and bytes, and saving them: the refusals, the
atomic replacement, backups and modes."""
import os
import pathlib
import pickle
import stat

import numpy as np
import pytest

import ecgplug
from conftest import EXAMPLES, frame_number, with_checksum


def test_read_from_path_bytes_and_buffers(compact_bytes):
    path = EXAMPLES / "HR06004-compact.rec"
    expected = ecgplug.read(path).signal()
    for source in (str(path), compact_bytes, bytearray(compact_bytes), memoryview(compact_bytes),
                   np.frombuffer(compact_bytes, dtype=np.uint8)):
        np.testing.assert_array_equal(ecgplug.read(source).signal(), expected)
    np.testing.assert_array_equal(ecgplug.Record(bytearray(compact_bytes)).signal(), expected)


def test_the_record_keeps_its_own_copy(compact_bytes):
    data = bytearray(compact_bytes)
    record = ecgplug.Record(data)
    data[:] = b"\0" * len(data)
    assert record.valid and record["id"] == "HR06004"


def test_a_header_prefix_is_read_through_and_kept(compact_bytes, record_copy):
    prefix = b"HDR" + bytes(range(125))
    record = ecgplug.Record(prefix + compact_bytes)
    assert record["id"] == "HR06004" and record.checksum_ok
    assert record.to_bytes() == prefix + compact_bytes
    # An edit changes the field and nothing around the record.
    path = record_copy()
    path.write_bytes(prefix + compact_bytes + b"trailing bytes")
    edited = ecgplug.read(path)
    edited.set("name", "EDITED")
    edited.save(path)
    saved = path.read_bytes()
    assert saved.startswith(prefix) and saved.endswith(b"trailing bytes") and len(saved) == 128 + len(compact_bytes) + 14
    assert ecgplug.read(path)["name"] == "EDITED"
    assert ecgplug.Record(saved[128:-14]).to_bytes() == saved[128:-14]


@pytest.mark.parametrize("make,message", [
    (lambda data: b"", "empty"),
    (lambda data: data[:100], "too short to be a record"),
    (lambda data: bytes(len(data)), "not a record"),
    (lambda data: data[:3000], "truncated record"),
])
def test_bytes_that_are_no_whole_record(compact_bytes, make, message):
    with pytest.raises(ecgplug.RecordError, match=message):
        ecgplug.Record(make(compact_bytes))
    with pytest.raises(ValueError):  # RecordError is a ValueError
        ecgplug.read(make(compact_bytes))


def test_a_truncated_record_kept_does_not_decode_to_zeros(compact_bytes):
    with pytest.warns(ecgplug.ChecksumWarning):  # its checksum cannot be checked
        record = ecgplug.Record(compact_bytes[:3000], strict=False)
    assert record.valid
    with pytest.raises(ecgplug.RecordError, match="do not decode"):
        record.signal()
    with pytest.raises(ecgplug.RecordError, match="do not decode"):
        record[3700]


def test_bytes_of_neither_layout_kept():
    record = ecgplug.Record(bytes(400), strict=False)
    assert not record.valid and record.layout is None and record.fields == {}
    with pytest.raises(ecgplug.RecordError):
        record.signal()
    with pytest.raises(ecgplug.RecordError):
        record.set("name", "x")


@pytest.mark.parametrize("source,error", [
    ("no/such/file.rec", FileNotFoundError),
    (EXAMPLES, IsADirectoryError),
    (12, TypeError),
    (None, TypeError),
    ("/dev/null", ecgplug.RecordError),                      # not a regular file
    (np.zeros(1000, np.uint8)[::2], ecgplug.RecordError),    # not one contiguous buffer
])
def test_sources_that_cannot_be_read(source, error):
    with pytest.raises(error):
        ecgplug.read(source)


def test_a_file_too_large_to_be_a_record(tmp_path):
    path = tmp_path / "large.rec"
    path.write_bytes(bytes(65535 + 129))
    with pytest.raises(ecgplug.RecordError, match="too large"):
        ecgplug.read(path)
    with pytest.raises(ecgplug.RecordError, match="too large"):
        ecgplug.Record(bytes(65535 + 129))


def test_save_round_trip(record_copy, tmp_path):
    path = record_copy()
    record = ecgplug.read(path)
    record.set("name", "EDITED")
    record.text = "new text"
    record.save(path)
    again = ecgplug.read(path)
    assert again["name"] == "EDITED" and again.text == "new text" and again.checksum_ok
    assert path.read_bytes() == record.to_bytes()
    np.testing.assert_array_equal(again.signal(), record.signal())
    # Saving elsewhere writes a new file; no temporary file is left behind.
    other = tmp_path / "other.rec"
    again.save(other)
    assert other.read_bytes() == path.read_bytes()
    assert sorted(p.name for p in tmp_path.iterdir()) == ["HR06004-compact.rec", "HR06004-compact.rec.~1~",
                                                         "other.rec"]


def test_backups_are_numbered_and_keep_each_old_file(record_copy):
    path = record_copy()
    versions = [path.read_bytes()]
    for name in ("first", "second"):
        record = ecgplug.read(path)
        record.set("name", name)
        record.save(path)
        versions.append(path.read_bytes())
    backup = path.with_name(path.name + ".~{}~").as_posix().format
    assert [pathlib.Path(backup(n)).read_bytes() for n in (1, 2)] == versions[:2]
    # One above the highest backup there; none is ever replaced.
    pathlib.Path(backup(7)).write_bytes(b"old backup")
    record.save(path)
    assert pathlib.Path(backup(8)).read_bytes() == versions[2] and pathlib.Path(backup(7)).read_bytes() == b"old backup"
    record.save(path, backup=False)
    assert not pathlib.Path(backup(9)).exists()


def test_save_keeps_mode_owner_and_links(record_copy, tmp_path):
    path = record_copy()
    os.chmod(path, 0o640)
    if os.geteuid() == 0:
        os.chown(path, 1234, 5678)
    link = tmp_path / "link.rec"
    link.symlink_to(path.name)
    record = ecgplug.read(link)
    record.set("name", "THROUGH A LINK")
    record.save(link)
    assert link.is_symlink() and ecgplug.read(path)["name"] == "THROUGH A LINK"
    for saved in (path, pathlib.Path(str(path) + ".~1~")):
        info = os.stat(saved)
        assert stat.S_IMODE(info.st_mode) == 0o640
        if os.geteuid() == 0:
            assert (info.st_uid, info.st_gid) == (1234, 5678)


def test_a_read_only_file_is_replaced_only_with_force(record_copy):
    path = record_copy()
    os.chmod(path, 0o444)
    record = ecgplug.read(path)
    record.set("name", "X")
    with pytest.raises(ecgplug.RecordError, match="read-only"):
        record.save(path)
    assert ecgplug.read(path)["name"] != "X"
    record.save(path, force=True)
    assert ecgplug.read(path)["name"] == "X" and stat.S_IMODE(os.stat(path).st_mode) == 0o444


def test_a_damaged_record_is_saved_only_with_force(record_copy, compact_bytes):
    damaged = bytearray(compact_bytes)
    damaged[-10] ^= 0xFF  # a stream byte: the stored checksum no longer matches
    path = record_copy()
    path.write_bytes(bytes(damaged))
    with pytest.warns(ecgplug.ChecksumWarning):
        record = ecgplug.read(path)
    assert record.valid and not record.checksum_ok
    record.set("name", "X")  # an edit recomputes the checksum, but the damage stays known
    with pytest.raises(ecgplug.RecordError, match="damaged"):
        record.save(path)
    assert path.read_bytes() == bytes(damaged)
    record.save(path, force=True)
    assert ecgplug.read(path).checksum_ok


def test_save_never_replaces_a_file_that_is_not_a_record(tmp_path, compact_bytes):
    csv = tmp_path / "input.csv"
    csv.write_text("I,II\n1,2\n")
    record = ecgplug.Record(compact_bytes)
    with pytest.raises(ecgplug.RecordError, match="not a record"):
        record.save(csv)
    assert csv.read_text() == "I,II\n1,2\n"
    with pytest.raises(ecgplug.RecordError, match="not a record"):
        record.save("/dev/null")
    with pytest.raises(IsADirectoryError):
        record.save(tmp_path)
    with pytest.raises(FileNotFoundError):
        record.save(tmp_path / "no" / "such" / "folder.rec")
    assert sorted(p.name for p in tmp_path.iterdir()) == ["input.csv"]


def test_to_bytes_is_the_record_as_saved(compact_bytes):
    assert ecgplug.Record(compact_bytes).to_bytes() == compact_bytes
    assert len(compact_bytes) == frame_number(compact_bytes, 0)
    record = ecgplug.Record(compact_bytes + b"trailing bytes")
    record.text = "grown"
    grown = record.to_bytes()
    assert grown.endswith(b"trailing bytes") and ecgplug.Record(grown[:-14]).text == "grown"
    assert with_checksum(compact_bytes) == compact_bytes


def test_records_pickle_as_their_bytes(compact_bytes):
    record = ecgplug.Record(b"HDR" + bytes(125) + compact_bytes, source="a.rec")
    record.set("name", "PICKLED")
    again = pickle.loads(pickle.dumps(record))
    assert again.to_bytes() == record.to_bytes() and again["name"] == "PICKLED" and again.source == "a.rec"
    np.testing.assert_array_equal(again.signal(), record.signal())
    damaged = bytearray(compact_bytes)
    damaged[-10] ^= 0xFF
    with pytest.warns(ecgplug.ChecksumWarning):
        damaged_record = ecgplug.Record(bytes(damaged))
    with pytest.raises(ecgplug.RecordError, match="damaged"):
        pickle.loads(pickle.dumps(damaged_record)).save("unused.rec")
