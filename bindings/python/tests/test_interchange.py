"""Record.to_dicom and Record.to_aecg write what `ecgplug convert --to dicom`
and `--to aecg` write for the same record."""
import pytest

import ecgplug
from conftest import EXAMPLES


@pytest.mark.parametrize("method, to, suffix", [("to_dicom", "dicom", ".dcm"), ("to_aecg", "aecg", ".xml")])
@pytest.mark.parametrize("name", ["HR06004-compact.rec", "JS20007-extended.rec"])
def test_the_files_of_the_tool(tool, tmp_path, method, to, suffix, name):
    tool("convert", EXAMPLES / name, "-o", tmp_path / "tool", "--to", to, "-q")
    record = ecgplug.read(EXAMPLES / name)
    getattr(record, method)(tmp_path / "python" / f"mine{suffix}")
    made = (tmp_path / "python" / f"mine{suffix}").read_bytes()
    assert made == (tmp_path / "tool" / f"{EXAMPLES.joinpath(name).stem}{suffix}").read_bytes()
    assert made.startswith(b"<?xml") if to == "aecg" else made[128:132] == b"DICM"
    if to == "dicom":
        assert '"3602"' in (tmp_path / "python" / "mine.json").read_text(encoding="utf-8")


def test_an_edited_record_is_another_instance(tmp_path):
    record = ecgplug.read(EXAMPLES / "HR06004-compact.rec")
    record.to_dicom(tmp_path / "before.dcm")
    record.set("id", "EDITED")
    record.to_dicom(tmp_path / "after.dcm")
    before, after = (tmp_path / "before.dcm").read_bytes(), (tmp_path / "after.dcm").read_bytes()
    assert before != after and b"EDITED" in after and b"EDITED" not in before


@pytest.mark.parametrize("method, path, error", [
    ("to_dicom", "record.xml", ValueError),
    ("to_aecg", "record.dcm", ValueError),
    ("to_dicom", ".dcm", ValueError),
])
def test_names_that_do_not_fit_are_refused(tmp_path, method, path, error):
    record = ecgplug.read(EXAMPLES / "HR06004-compact.rec")
    with pytest.raises(error):
        getattr(record, method)(tmp_path / path)
    assert list(tmp_path.iterdir()) == []


def test_a_record_that_is_not_one_writes_nothing(tmp_path):
    record = ecgplug.Record(bytes(400), strict=False)
    with pytest.raises(ecgplug.RecordError):
        record.to_dicom(tmp_path / "nothing.dcm")
    assert list(tmp_path.iterdir()) == []


@pytest.mark.parametrize("to, suffixes", [("dicom", (".dcm", ".json")), ("aecg", (".xml",))])
def test_the_batch_a_cluster_worker_runs_makes_the_tools_files(tool, tmp_path, to, suffixes):
    from ecgplug import _batch, distributed
    assert to in distributed.FORMATS
    names = ["E07502-compact.rec", "JS20004-extended.rec"]
    tool("convert", *[EXAMPLES / name for name in names], "-o", tmp_path / "tool", "--to", to, "-q")
    jobs = _batch.convert_jobs([str(EXAMPLES / name) for name in names], str(tmp_path / "batch"), to)
    report = distributed._convert_batch(jobs, to, False, False)
    assert [entry["status"] for entry in report] == ["converted", "converted"]
    for name in names:
        stem = name[:-len(".rec")]
        for suffix in suffixes:
            made = (tmp_path / "batch" / f"{stem}{suffix}").read_bytes()
            if suffix == ".json":  # names its input, as given
                assert b'"file"' in made
                continue
            assert made == (tmp_path / "tool" / f"{stem}{suffix}").read_bytes()
