"""De-identification from Python: ecgplug.deid, dataset.export(deid=...) and
distributed.convert(deid=...) leave no marker of a canary record, and agree
with the tool."""
import datetime as dt
import json
import os

import numpy as np
import pytest

import ecgplug
import ecgplug.dataset
from conftest import EXAMPLES

KEY = b"python-canary-key-5e0c7d2a91f3"
MARKERS = [f"QZPY{number:02d}" for number in range(1, 10)]
DATE_SPELLINGS = ["1987-06-05", "05/06/1987", "05.06.87", "1991-02-03", "03/02/1991", "03.02.91"]


def canary(tmp_path, name="canary.rec", layout="extended", patient=None):
    record = ecgplug.Record((EXAMPLES / f"HR06004-{layout}.rec").read_bytes())
    record.set("id", patient or MARKERS[0])
    record.set("name", f"{MARKERS[1]}^Ä{MARKERS[2]}")
    record.set("text-3002", MARKERS[3])
    record.set("text-3382", MARKERS[4])
    if layout == "extended":
        for key, marker in (("text-3012", MARKERS[5]), ("text-3016", MARKERS[6]), ("text-3017", MARKERS[7])):
            record.set(key, marker)
    record.set("date", dt.datetime(1987, 6, 5, 13, 21))
    record.set("second-date", dt.datetime(1991, 2, 3, 4, 5))
    record.text = f"Findings {MARKERS[8]}"
    path = tmp_path / name
    record.save(path)
    return path


def key_file(tmp_path, mode=0o600):
    path = tmp_path / "deid.key"
    path.write_bytes(KEY)
    path.chmod(mode)
    return path


def canaries(data: bytes):
    """Markers and marker dates in the bytes, in ASCII, UTF-8 or UTF-16 of either order."""
    low = data.lower()
    found = []
    for text in MARKERS + DATE_SPELLINGS:
        needle = text.lower()
        if any(needle.encode(encoding) in low for encoding in ("ascii", "utf-16-le", "utf-16-be")):
            found.append(text)
    return found


def files_under(folder):
    for root, _, names in os.walk(folder):
        for name in names:
            yield os.path.join(root, name)


def test_the_search_finds_the_markers_in_the_canary(tmp_path):
    assert canaries(canary(tmp_path).read_bytes()) == MARKERS


@pytest.mark.parametrize("layout", ["compact", "extended"])
def test_deid_leaves_no_marker_and_the_log_verifies(tmp_path, tool, layout):
    source = canary(tmp_path, layout=layout)
    key = key_file(tmp_path)
    out = tmp_path / "out"
    log = out / "deid-log.jsonl"
    entry = ecgplug.deid(source, out / "canary.rec", key=key, log=log)
    for path in files_under(out):
        data = open(path, "rb").read()
        assert canaries(data) == [], path
        assert KEY not in data, path
    made = ecgplug.read(out / "canary.rec")
    assert made.checksum_ok and made.valid
    assert np.array_equal(made.signal("raw"), ecgplug.read(source).signal("raw"))
    assert made["id"] == entry["pseudonym"] and made["name"] == ""
    assert entry["policy"]["3470 name"] == "removed"
    assert ecgplug.verify_log(log) == (1, [])
    # The tool makes the same record from the same key.
    tool("deid", "--key", key, source, "-o", tmp_path / "by-tool")
    assert (tmp_path / "by-tool" / "canary.rec").read_bytes() == (out / "canary.rec").read_bytes()


def test_deid_keys_the_patient_and_refuses_a_shared_key(tmp_path):
    key = key_file(tmp_path)
    first = ecgplug.deid(canary(tmp_path, "a.rec", patient="MRN-77"), tmp_path / "a-out.rec", key=key)
    second = ecgplug.deid(canary(tmp_path, "b.rec", patient="MRN-77"), tmp_path / "b-out.rec", key=key)
    other = ecgplug.deid(canary(tmp_path, "c.rec", patient="MRN-78"), tmp_path / "c-out.rec", key=key)
    assert first["pseudonym"] == second["pseudonym"] != other["pseudonym"]
    assert first["dateShiftKeyedHash"] == second["dateShiftKeyedHash"]
    key.chmod(0o644)
    with pytest.raises(ValueError, match="mode 0644"):
        ecgplug.deid(tmp_path / "a.rec", tmp_path / "d.rec", key=key)
    with pytest.raises(ValueError, match="not a free text"):
        key.chmod(0o600)
        ecgplug.deid(tmp_path / "a.rec", tmp_path / "d.rec", key=key, keep=["name"])
    assert not (tmp_path / "d.rec").exists()


def test_dataset_export_with_deid_holds_no_marker(tmp_path):
    pytest.importorskip("zarr")
    import zarr

    canary(tmp_path, "a.rec")
    key = key_file(tmp_path)
    ecgplug.dataset.export([tmp_path / "a.rec"], tmp_path / "plain.zarr", threads=1)
    ecgplug.dataset.export([tmp_path / "a.rec"], tmp_path / "deid.zarr", threads=1, deid=key)
    plain = zarr.open_group(str(tmp_path / "plain.zarr"), mode="r")
    store = zarr.open_group(str(tmp_path / "deid.zarr"), mode="r")
    # The metadata as the store holds it, decoded (its chunks are compressed).
    assert set(MARKERS) <= set(canaries(json.dumps(list(plain["metadata/fields"][:])).encode()))
    text = json.dumps([list(store[f"metadata/{name}"][:]) for name in ("file", "fields", "error")]).encode()
    assert canaries(text) == []
    assert list(store["metadata/decoded"][:]) == [True]
    assert np.array_equal(store["signals"][0], plain["signals"][0])
    for path in files_under(tmp_path / "deid.zarr"):
        assert canaries(open(path, "rb").read()) == [], path


def test_distributed_convert_with_deid_holds_no_marker(tmp_path):
    distributed = pytest.importorskip("distributed")
    import ecgplug.distributed

    (tmp_path / "in").mkdir()
    canary(tmp_path / "in", "a.rec")
    key = key_file(tmp_path)
    out = tmp_path / "out"
    with distributed.LocalCluster(n_workers=1, threads_per_worker=1, processes=False,
                                  dashboard_address=None) as local, distributed.Client(local) as client:
        report = ecgplug.distributed.convert([tmp_path / "in"], out, to="edf", client=client, deid=key)
    assert [entry["status"] for entry in report] == ["converted"]
    assert (out / "a.edf").read_bytes()[8:15] == b"X X X X"
    for path in files_under(out):
        data = open(path, "rb").read()
        assert canaries(data) == [] and KEY not in data, path
    assert ecgplug.verify_log(out / "deid-log.jsonl") == (1, [])
