"""ecgplug.index: the host layer's index as a DataFrame, row for row what
`ecgplug index` writes, good, damaged and unreadable files alike."""
import os
import shutil

import pytest

import ecgplug
from conftest import SAMPLE_RECORDS

pandas = pytest.importorskip("pandas")


@pytest.fixture()
def archive(tmp_path):
    folder = tmp_path / "archive"
    (folder / "sub").mkdir(parents=True)
    for path in SAMPLE_RECORDS[:4]:
        shutil.copy(path, folder / path.name)
    data = SAMPLE_RECORDS[0].read_bytes()
    (folder / "sub" / "half.rec").write_bytes(data[:1000])
    (folder / "sub" / "noise.rec").write_bytes(bytes(range(256)) * 4)
    os.symlink(folder / "missing.rec", folder / "sub" / "dangling.rec")
    return folder


def test_every_file_has_a_typed_row(archive):
    frame = ecgplug.index(archive)
    assert len(frame) == 7
    by_name = frame.set_index(frame["path"].map(os.path.basename))
    assert (by_name.loc[[p.name for p in SAMPLE_RECORDS[:4]], "status"] == "ok").all()
    assert by_name.loc["half.rec", "status"] == "damaged"
    assert by_name.loc["half.rec", "problem"].startswith("truncated record")
    assert by_name.loc["noise.rec", "problem"].startswith("not a record")
    assert by_name.loc["dangling.rec", "status"] == "unreadable" and by_name.loc["dangling.rec", "problem"]
    first = ecgplug.read(SAMPLE_RECORDS[0])
    row = by_name.loc[SAMPLE_RECORDS[0].name]
    assert row["id"] == first["id"] and row["date"] == pandas.Timestamp(first["date"])
    assert row["beat-count"] == len(first.beats.positions)
    intervals = first["beat-intervals"][1:]
    assert row["rr_mean_ms"] == pytest.approx(sum(intervals) / len(intervals), abs=0.05)
    assert row["group-span"] == first.header_groups[0]["group-span"]
    assert str(frame["size"].dtype) == "Int64" and str(frame["quality_ok"].dtype) == "boolean"
    assert pandas.isna(by_name.loc["noise.rec", "beat-count"])


def test_the_tool_writes_the_same_index(archive, tool, tmp_path):
    written = tool("index", "-q", archive, "-o", tmp_path / "tool.csv")
    assert written.returncode == 0
    ecgplug.index(archive, output=tmp_path / "python.csv")
    assert (tmp_path / "python.csv").read_text() == (tmp_path / "tool.csv").read_text()
    from_tool = pandas.read_csv(tmp_path / "tool.csv", keep_default_na=False, dtype=str)
    assert list(from_tool.columns) == list(ecgplug.index(archive).columns)


def test_an_output_is_resumed_and_progress_reported(archive, tmp_path):
    output = tmp_path / "index.json"
    seen = []
    ecgplug.index(archive, output=output, json=True, progress=lambda done, total: seen.append((done, total)))
    assert seen[-1] == (7, 7)
    lines = output.read_text().splitlines()
    assert len(lines) == 7 and all(line.startswith("{") for line in lines)
    # A second run keeps every row it read before (the dangling link is looked at again).
    from ecgplug import _batch
    _, kept = _batch.index(archive, output=output, json=True)
    assert kept == 6
    _, kept = _batch.index(archive, output=output, json=True, resume=False)
    assert kept == 0


def test_a_failing_progress_callback_raises_once_the_workers_are_done(archive):
    def fail(done, total):
        raise KeyError("stop")

    with pytest.raises(KeyError, match="stop"):
        ecgplug.index(archive, progress=fail)
    with pytest.raises(ValueError, match="jobs"):
        ecgplug.index(archive, jobs=0)


def test_a_name_that_is_not_utf8_comes_back_as_os_fsdecode_gives_it(tmp_path):
    name = os.fsencode(tmp_path) + b"/caf\xe9.rec"
    with open(name, "wb") as file:
        file.write(SAMPLE_RECORDS[0].read_bytes())
    frame = ecgplug.index(tmp_path)
    assert list(frame["path"]) == [os.fsdecode(name)] and list(frame["status"]) == ["ok"]
