"""The package and the tool answer alike for the same file: both stand on the
same host layer, so these cases once told them apart and must not again."""
import json

import numpy as np
import pytest

import ecgplug
from conftest import EXAMPLES

PREFIX = b"HDR" + bytes(125)


@pytest.mark.parametrize("prefixes", [1, 2, 4])
def test_stacked_header_prefixes(tool, tmp_path, compact_bytes, prefixes):
    path = tmp_path / "prefixed.rec"
    path.write_bytes(PREFIX * prefixes + compact_bytes)
    checked = tool("check", path, check=False)
    try:
        record = ecgplug.read(path)
    except ecgplug.RecordError as problem:
        assert checked.returncode == 1 and str(problem) in checked.stdout + checked.stderr
        return
    assert checked.returncode == 0 and record.valid
    # A save keeps every byte it did not change.
    assert record.to_bytes() == path.read_bytes()


def test_texts_with_unassigned_bytes_read_and_write_back(tool, tmp_path, compact_bytes):
    record = ecgplug.Record(compact_bytes)
    record.set("name", "A\x81B\x8dC")
    path = tmp_path / "texts.rec"
    record.save(path)
    shown = json.loads(tool("info", "--json", "--no-samples", path).stdout)["items"]["3470"]["value"]
    assert shown == ecgplug.read(path)["name"] == "A\x81B\x8dC"
    # What the tool shows, the tool takes back.
    tool("set", path, "name", shown + "D")
    assert ecgplug.read(path)["name"] == "A\x81B\x8dCD"


@pytest.mark.parametrize("value", ["1980-12-31", "2011-02-30", "2011-05-04T25:00", "tomorrow"])
def test_dates_either_refuses(tool, record_copy, value):
    path = record_copy()
    assert tool("set", path, "date", value, check=False).returncode == 2
    with pytest.raises(ecgplug.RecordError):
        ecgplug.read(path).set("date", value)


def test_layout_names(tool, sample_path):
    info = json.loads(tool("info", "--json", "--no-samples", sample_path).stdout)
    assert ecgplug.read(sample_path).layout == info["layout"]


@pytest.mark.parametrize("spelling", ["aVR", "avr", "AVR", "v5", "iii", "1", "3701", "V7", "aVR,avr"])
def test_lead_spellings_follow_one_rule(tool, spelling):
    """What the tool's --leads takes, leads= takes, naming the same lead; what it refuses, leads= refuses."""
    path = EXAMPLES / "HR06004-compact.rec"
    decoded = tool("decode", path, "--leads", spelling, "-o", "-", check=False)
    record = ecgplug.read(path)
    try:
        got = record.signal(leads=spelling.split(","))
    except ecgplug.RecordError:
        assert decoded.returncode == 2, decoded.stdout[:200]
        return
    assert decoded.returncode == 0, decoded.stderr
    lines = decoded.stdout.splitlines()
    # The header names carry their units: "aVR (uV)".
    assert [name.lower() for name in lines[0].split(",")[1:]] == [f"{name.lower()} (uv)" for name in spelling.split(",")]
    shown = np.array([line.split(",")[1:] for line in lines[1:]], dtype=np.float64)
    np.testing.assert_allclose(got, shown, atol=1e-9)
