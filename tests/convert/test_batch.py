"""The batch runner: folder trees, broken files, resuming, clashes, reports and
an interrupted run."""

import json
import os
import shutil
import signal
import subprocess
import time

import jsonschema

from conftest import SOURCE, TOOL, example_records, info, run_tool


def make_tree(root):
    """Good records in two levels and broken ones beside them."""
    good = example_records()[:3]
    (root / "ward" / "bed1").mkdir(parents=True)
    shutil.copy(good[0], root / "top.rec")
    shutil.copy(good[1], root / "ward" / "a.rec")
    shutil.copy(good[2], root / "ward" / "bed1" / "b.rec")
    record = good[0].read_bytes()
    (root / "ward" / "truncated.rec").write_bytes(record[:400])
    (root / "ward" / "bed1" / "garbage.rec").write_bytes(bytes(range(256)) * 8)
    (root / "empty.rec").write_bytes(b"")
    (root / "notes.txt").write_text("not a record, not looked at")
    os.symlink("gone.rec", root / "ward" / "dangling.rec")
    return (["top.rec", "ward/a.rec", "ward/bed1/b.rec"],
            ["empty.rec", "ward/truncated.rec", "ward/bed1/garbage.rec", "ward/dangling.rec"])


def hidden_leftovers(folder):
    return [p for p in folder.rglob(".*") if p.is_file()]


def test_broken_files_are_reported_and_the_rest_converted(tmp_path):
    good, broken = make_tree(tmp_path / "in")
    out = tmp_path / "out"
    report = tmp_path / "report.jsonl"
    done = run_tool("convert", tmp_path / "in", "-o", out, "--to", "wfdb", "-j", "3", "--report", report, check=False)
    assert done.returncode == 3  # the worst: a dangling link cannot be read
    for name in good:
        stem = name[:-4]
        assert {(out / f"{stem}{ext}").is_file() for ext in (".hea", ".dat", ".atr")} == {True}
    for name in broken:
        assert not list(out.glob(name[:-4] + ".*"))
    lines = [json.loads(line) for line in report.read_text().splitlines()]
    status = {os.path.relpath(line["file"], tmp_path / "in"): (line["status"], line["reason"]) for line in lines}
    assert set(status) == set(good) | set(broken)
    assert all(status[name] == ("converted", "") for name in good)
    assert all(status[name][0] == "failed" and status[name][1] for name in broken)
    for name in broken:
        assert f"{tmp_path / 'in' / name}: {status[name][1]}" in done.stdout.splitlines()
    assert "7 files: 3 converted, 0 up to date, 4 failed" in done.stderr
    assert not hidden_leftovers(out)


def test_a_second_run_converts_only_what_changed(tmp_path):
    records = tmp_path / "in"
    records.mkdir()
    for record in example_records()[:3]:
        shutil.copy(record, records)
    out = tmp_path / "out"
    first = run_tool("convert", records, "-o", out, "--to", "edf")
    assert "3 converted, 0 up to date" in first.stderr
    again = run_tool("convert", records, "-o", out, "--to", "edf")
    assert "0 converted, 3 up to date" in again.stderr
    report = (out / "convert-report.csv").read_text().splitlines()
    assert report[0] == "file,status,reason" and all(line.endswith(",up-to-date,") for line in report[1:])

    names = sorted(p.name for p in records.iterdir())
    later = time.time() + 5
    os.utime(records / names[0], (later, later))  # an input edited after its conversion
    (out / names[1].replace(".rec", ".edf")).unlink()
    third = run_tool("convert", records, "-o", out, "--to", "edf")
    assert "2 converted, 1 up to date" in third.stderr


def test_outputs_never_replace_an_input_or_each_other(tmp_path):
    folder = tmp_path / "in"
    folder.mkdir()
    record = example_records()[0]
    shutil.copy(record, folder / "a.rec")
    shutil.copy(record, folder / "a.bin")       # same stem: the same output names
    (folder / "b.json").write_text("{}")         # an input where b.rec's output would go
    shutil.copy(record, folder / "b.rec")
    before = (folder / "b.json").read_text()
    done = run_tool("convert", folder, "-o", folder, "--to", "json", "--all-files", check=False)
    assert done.returncode != 0
    assert (folder / "b.json").read_text() == before
    assert "would replace an input" in done.stdout
    assert "is already made from" in done.stdout
    assert json.loads((folder / "a.json").read_text())["file"].endswith("a.bin")


def test_json_is_the_info_document(converted):
    schema = json.loads((SOURCE / "docs" / "info.schema.json").read_text())
    folder = converted("json")
    for record in example_records():
        document = json.loads((folder / f"{record.stem}.json").read_text())
        jsonschema.validate(document, schema)
        assert document == info(record)


def test_csv_holds_the_decoded_microvolts_with_the_units_in_the_names(converted):
    folder = converted("csv")
    record = example_records()[0]
    text = (folder / f"{record.stem}.csv").read_text()
    lines = text.splitlines()
    header = lines[0].split(",")
    assert header[0] == "time (s)" and all(name.endswith(" (uV)") for name in header[1:]) and len(header) == 13
    float(lines[1].split(",")[1])  # the first data row comes right under the header
    assert text == run_tool("decode", record, "-o", "-").stdout  # one CSV writer for both


def test_an_interrupted_run_leaves_only_whole_outputs(tmp_path):
    folder = tmp_path / "in"
    folder.mkdir()
    records = example_records()
    for i in range(300):
        shutil.copy(records[i % len(records)], folder / f"r{i:03}.rec")
    out = tmp_path / "out"
    run = subprocess.Popen([TOOL, "convert", folder, "-o", out, "--to", "wfdb", "-j", "1"],
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    while not (out.exists() and len(list(out.glob("*.hea"))) >= 5):
        time.sleep(0.005)
    run.send_signal(signal.SIGTERM)
    printed, errors = run.communicate(timeout=30)
    assert run.returncode == -signal.SIGTERM
    assert b"interrupted" not in printed  # the files never started are in the report only
    report = (out / "convert-report.csv").read_text().splitlines()
    assert len(report) == 301 and report[-1].endswith(",not-started,not started: the run was interrupted")
    statuses = [line.split(",")[1] for line in report[1:]]
    assert "failed" not in statuses  # an interruption is not a failure
    summary = errors.decode()
    assert "interrupted, 300 files" in summary and f"{statuses.count('not-started')} not started" in summary
    headers = list(out.glob("*.hea"))
    assert 5 <= len(headers) < 300, "stopped in the middle"
    for header in headers:
        assert (out / header.name.replace(".hea", ".dat")).stat().st_size == 5000 * 12 * 2
    assert not hidden_leftovers(out)
    rest = run_tool("convert", folder, "-o", out, "--to", "wfdb")
    assert f"{len(headers)} up to date" in rest.stderr


def test_wfdb_names_keep_to_the_letters_a_record_name_allows(tmp_path):
    folder = tmp_path / "in" / "ward 1"
    folder.mkdir(parents=True)
    shutil.copy(example_records()[0], folder / "rec #1.rec")
    run_tool("convert", tmp_path / "in", "-o", tmp_path / "out", "--to", "wfdb")
    out = tmp_path / "out" / "ward 1"
    assert sorted(p.name for p in out.iterdir()) == ["rec__1.atr", "rec__1.dat", "rec__1.hea"]
    lines = (out / "rec__1.hea").read_text().splitlines()
    assert lines[0].split()[0] == "rec__1" and all(line.startswith("rec__1.dat ") for line in lines[1:13])
    run_tool("convert", tmp_path / "in", "-o", tmp_path / "edf", "--to", "edf")
    assert (tmp_path / "edf" / "ward 1" / "rec #1.edf").is_file()


def test_an_output_folder_inside_the_input_is_not_converted_again(tmp_path):
    folder = tmp_path / "in"
    folder.mkdir()
    shutil.copy(example_records()[0], folder / "a.rec")
    for _ in range(2):
        done = run_tool("convert", folder, "-o", folder / "json", "--to", "json", "--all-files")
    assert "1 file: 0 converted, 1 up to date, 0 failed" in done.stderr
    assert sorted(p.name for p in (folder / "json").iterdir()) == ["a.json", "convert-report.csv"]


def test_an_output_that_is_another_name_of_an_input_is_refused(tmp_path):
    folder = tmp_path / "in"
    folder.mkdir()
    shutil.copy(example_records()[0], folder / "a.rec")
    (tmp_path / "out").mkdir()
    os.link(folder / "a.rec", tmp_path / "out" / "a.json")  # a hard link: the same file
    before = (folder / "a.rec").read_bytes()
    done = run_tool("convert", folder, "-o", tmp_path / "out", "--to", "json", check=False)
    assert done.returncode != 0 and "would replace an input" in done.stdout
    assert (folder / "a.rec").read_bytes() == before


def test_json_of_a_record_whose_checksum_differs_warns_as_info_does(tmp_path):
    folder = tmp_path / "in"
    folder.mkdir()
    data = bytearray(example_records()[0].read_bytes())
    data[20] ^= 0xFF  # the stored checksum
    (folder / "damaged.rec").write_bytes(bytes(data))
    run_tool("convert", folder, "-o", tmp_path / "out", "--to", "json")
    document = json.loads((tmp_path / "out" / "damaged.json").read_text())
    assert document["warnings"] and document == info(folder / "damaged.rec")


def test_every_format_of_a_record_whose_checksum_differs_says_so(tmp_path):
    folder = tmp_path / "in"
    folder.mkdir()
    data = bytearray(example_records()[0].read_bytes())
    data[400] ^= 0x5A  # a byte the checksum covers
    (folder / "damaged.rec").write_bytes(bytes(data))
    for to in ("wfdb", "edf", "csv", "json"):
        report = tmp_path / f"{to}.jsonl"
        done = run_tool("convert", folder, "-o", tmp_path / to, "--to", to, "--report", report)
        [line] = [json.loads(text) for text in report.read_text().splitlines()]
        assert line["status"] == "converted" and "stored checksum" in line["reason"], (to, line)
        assert f"{folder / 'damaged.rec'}: warning: stored checksum" in done.stdout + done.stderr, to


def test_a_report_named_as_an_input_is_refused_before_anything_is_written(tmp_path):
    folder = tmp_path / "in"
    folder.mkdir()
    records = example_records()[:2]
    for record in records:
        shutil.copy(record, folder)
    os.link(folder / records[1].name, tmp_path / "other-name.rec")
    for inputs, report in (([folder], folder / records[0].name),
                           ([folder / records[0].name], folder / records[0].name),
                           ([folder], tmp_path / "other-name.rec")):
        done = run_tool("convert", *inputs, "-o", tmp_path / "out", "--to", "csv", "--report", report, check=False)
        assert done.returncode == 2, done.stderr
        assert f"{report}: is an input of this command" in done.stderr
        assert not (tmp_path / "out").exists()
    for record in records:
        assert (folder / record.name).read_bytes() == record.read_bytes()
