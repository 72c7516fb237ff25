"""ecgplug encode reads DICOM waveforms and HL7 aECG files: pydicom's own 12-lead
sample, HL7's example aECG and files written here from a real recording (the
decoded leads of a sample record) all encode, in one batch; the source's facts
land in the record's fields, and --set wins over them; a recording written as DICOM or aECG and encoded
back decodes as the direct encode of the same leads does, within the encoder's
usual error; damaged and hostile files get one line naming the file and what
is wrong, and no record. Arguments: TOOL SOURCE_DIR [RECORDINGS_DIR] (a folder of
WFDB records, *.hea, to encode through DICOM as well), or TOOL SOURCE_DIR
--refusals-only: the bad files alone, which encode nothing (for the sanitized
build, where the encodes would only repeat the encoder's own tests, slowly)."""
import csv
import io
import json
import lzma
import pathlib
import shutil
import subprocess
import sys
import tempfile

import numpy
from pydicom.data import get_testdata_file

sys.path.insert(0, str(pathlib.Path(__file__).parent))
import interchange_files as files  # noqa: E402

tool, source = sys.argv[1], pathlib.Path(sys.argv[2])
refusals_only = sys.argv[3:] == ["--refusals-only"]
recordings = pathlib.Path(sys.argv[3]) if len(sys.argv) > 3 and not refusals_only else None
LEADS = ["I", "II", "III", "aVR", "aVL", "aVF", "V1", "V2", "V3", "V4", "V5", "V6"]


def run(*arguments):
    return subprocess.run([tool, *map(str, arguments)], capture_output=True, text=True)


def decode(record):
    done = run("decode", record, "-o", "-")
    assert done.returncode == 0, done.stderr
    rows = list(csv.reader(io.StringIO(done.stdout)))
    table = numpy.array(rows[1:], dtype=float)  # the header names carry the units
    return {name: table[:, 1 + i] for i, name in enumerate(LEADS)}


def fields(record):
    items = json.loads(run("info", "--json", "--no-samples", record).stdout)["items"]
    return {items[code]["name"]: items[code].get("value") for code in ("3001", "3470", "3009", "3602")}


def rms(a, b):
    return float(numpy.sqrt(numpy.mean([numpy.mean((a[n] - b[n]) ** 2) for n in LEADS])))


def write_csv(path, leads):
    lines = [",".join(LEADS), ",".join(["uV"] * 12)]
    lines += [",".join(f"{leads[n][i]:g}" for n in LEADS) for i in range(len(leads["I"]))]
    path.write_text("\n".join(lines) + "\n")


def check_refusals(refused, report, lines, out):
    """Each bad file: failed in the report, one line naming it, no record."""
    for name, fragment in refused.items():
        entry = report["bad/" + name]
        assert entry["status"] == "failed" and fragment in entry["reason"], (name, entry)
        assert not list(out.rglob(pathlib.Path(name).stem + ".rec")), name
        said = [line for line in lines if line.startswith(entry["file"] + ": ")]
        assert len(said) == 1 and fragment in said[0], (name, said)


def read_report(path, inputs):
    return {pathlib.Path(e["file"]).relative_to(inputs).as_posix(): e
            for e in map(json.loads, path.read_text().splitlines())}


def hostile_files(folder, base):
    """name -> (bytes, what the one line says)."""
    twelve = [(n, base[n]) for n in LEADS]
    made = {}

    def dicom(name, ds, fragment):
        files.write_dicom(folder / name, ds)
        made[name] = fragment

    dicom("jpeg-syntax.dcm", files.dicom_dataset([files.multiplex_group(twelve, 500, "RHYTHM")],
                                                 syntax="1.2.840.10008.1.2.4.50"), "transfer syntax 1.2.840.10008.1.2.4.50")
    no_groups = files.dicom_dataset([files.multiplex_group(twelve, 500, "RHYTHM")])
    del no_groups.WaveformSequence
    dicom("no-groups.dcm", no_groups, "no waveform sequence")
    dicom("one-lead.dcm", files.dicom_dataset([files.multiplex_group([("II", base["II"])], 500, "RHYTHM")]),
          "no lead I, V1, V2, V3, V4, V5, V6")
    huge = files.dicom_dataset([files.multiplex_group(twelve, 500, "RHYTHM")])
    huge.WaveformSequence[0].NumberOfWaveformSamples = 4000000000
    dicom("huge.dcm", huge, "far more than an ECG holds")
    short_data = files.dicom_dataset([files.multiplex_group(twelve, 500, "RHYTHM")])
    short_data.WaveformSequence[0].NumberOfWaveformSamples = 6000
    dicom("short-data.dcm", short_data, "need 72000")
    files.write_dicom(folder / "whole.tmp", files.dicom_dataset([files.multiplex_group(twelve, 500, "RHYTHM")]))
    whole = (folder / "whole.tmp").read_bytes()
    (folder / "whole.tmp").unlink()
    (folder / "truncated.dcm").write_bytes(whole[:len(whole) // 3])
    made["truncated.dcm"] = "damaged or truncated DICOM"
    (folder / "garbage.dcm").write_bytes(b"\0" * 128 + b"DICM" + bytes(range(256)) * 4)
    made["garbage.dcm"] = "damaged or truncated DICOM"
    good_xml = files.aecg_text(twelve, 500)
    laughs = ('<!DOCTYPE AnnotatedECG [<!ENTITY a "aaaaaaaaaa">' +
              "".join(f'<!ENTITY {c} "{("&" + p + ";") * 10}">' for p, c in zip("abcdefgh", "bcdefghi")) + "]>")
    (folder / "laughs.xml").write_text(files.aecg_text(twelve, 500, name="&i;", doctype=laughs))
    made["laughs.xml"] = "entit"  # libxml2 stops the expansion itself, or the declaration is refused
    external = '<!DOCTYPE AnnotatedECG [<!ENTITY x SYSTEM "file:///etc/passwd">]>'
    (folder / "external.xml").write_text(files.aecg_text(twelve, 500, name="&x;", doctype=external))
    made["external.xml"] = "a document type declaration"
    (folder / "cut-short.xml").write_text(good_xml[:len(good_xml) // 2])
    made["cut-short.xml"] = "not well-formed XML (line"
    (folder / "not-aecg.xml").write_text("<html><body>ECG</body></html>")
    made["not-aecg.xml"] = "the root element is html, not AnnotatedECG"
    (folder / "no-rate.xml").write_text(good_xml.replace('unit="s"', 'unit="furlong"'))
    made["no-rate.xml"] = "no time sequence with an increment"
    return made


with tempfile.TemporaryDirectory() as scratch:
    folder = pathlib.Path(scratch)
    inputs, bad, out = folder / "in", folder / "in" / "bad", folder / "out"
    bad.mkdir(parents=True)
    base = decode(source / "examples" / "E07502-compact.rec")  # a real recording, in 1.25 uV steps
    shuffled = ["V6", "aVR", "I", "V3", "III", "II", "V1", "aVF", "V5", "aVL", "V2", "V4"]
    write_csv(inputs / "direct.csv", base)
    refused = hostile_files(bad, base)
    # A WFDB record with a CSV copy beside it: the record is encoded, the copy
    # left out (both refused here before any encoding: one lead).
    (inputs / "pair").mkdir()
    (inputs / "pair" / "r.hea").write_text("r 1 500 10\nr.dat 16 1000/mV 16 0 0 0 0 I\n")
    (inputs / "pair" / "r.dat").write_bytes(bytes(20))
    (inputs / "pair" / "r.csv").write_text("I\n1\n")
    if refusals_only:
        batch = run("encode", bad, inputs / "pair", "-o", out, "--report", folder / "report.jsonl", "--no-progress")
        assert batch.returncode == 1, (batch.returncode, batch.stderr)
        report = read_report(folder / "report.jsonl", inputs)
        check_refusals(refused, report, batch.stdout.splitlines(), out)
        assert "pair/r.csv" not in report and "no lead II" in report["pair/r.hea"]["reason"], report["pair/r.hea"]
    else:
        # The same samples exactly, channels in another order, a median-beat group beside.
        median = files.multiplex_group([(n, base[n][:600]) for n in LEADS], 500, "MEDIAN BEAT")
        files.write_dicom(inputs / "exact.dcm", files.dicom_dataset(
            [median, files.multiplex_group([(n, base[n]) for n in shuffled], 500, "RHYTHM")]))
        # In millivolts, 2.5 uV a step (5 uV halved by the correction factor) around a
        # baseline, MDC codes.
        files.write_dicom(inputs / "scaled.dcm", files.dicom_dataset([files.multiplex_group(
            [(n, base[n]) for n in reversed(LEADS)], 500, "RHYTHM",
            scheme="MDC", sensitivity=0.005, baseline=-0.08, units="mV", correction=0.5)], patient_id="P-2"))
        # aECG: 2.5 uV a step from an origin, the increment in milliseconds.
        (inputs / "aecg.xml").write_text(files.aecg_text([(n, base[n]) for n in shuffled], 500, origin=10,
                                                           increment_unit="ms"))
        # 60 s at 1000 Hz, the eight stored leads alone, named by the codes' meaning:
        # the 10 s from the start are kept, at 500 Hz.
        stored = ["I", "II", "V1", "V2", "V3", "V4", "V5", "V6"]
        at1000 = {n: numpy.interp(numpy.arange(10000) / 2, numpy.arange(5000), base[n]) for n in stored}
        files.write_dicom(inputs / "long.dcm", files.dicom_dataset([files.multiplex_group(
            [(n, numpy.tile(at1000[n], 6)) for n in stored], 1000, "RHYTHM", scheme="local")]))
        shutil.copy(get_testdata_file("waveform_ecg.dcm"), inputs / "pydicom-sample.dcm")
        (inputs / "example-aecg.xml").write_bytes(
            lzma.decompress((source / "tests" / "fixtures" / "interchange" / "example-aecg.xml.xz").read_bytes()))
        good = ["direct", "exact", "scaled", "aecg", "long", "pydicom-sample", "example-aecg"]
        # direct.csv and direct.xml would both make direct.rec: the second is refused.
        (inputs / "direct.xml").write_text("<AnnotatedECG/>")
        # Recordings given as WFDB records with a CSV of their microvolts beside: the
        # record itself, and the CSV's samples written as DICOM at the header's rate.
        wfdb_pairs = []
        if recordings is not None:
            (inputs / "wfdb").mkdir()
            for header in sorted(recordings.glob("*.hea")):
                table = header.with_suffix(".csv")
                if not table.exists():
                    continue
                for companion in recordings.glob(header.stem + ".*"):
                    if companion.suffix in (".hea", ".dat", ".mat"):
                        shutil.copy(companion, inputs / "wfdb")
                rate = float(header.read_text().split()[2].split("/")[0])
                samples = numpy.loadtxt(table, delimiter=",", skiprows=1)
                names = table.read_text().splitlines()[0].split(",")
                files.write_dicom(inputs / "wfdb" / (header.stem + "-dicom.dcm"), files.dicom_dataset(
                    [files.multiplex_group([(n, samples[:, i]) for i, n in enumerate(names)], rate, "RHYTHM",
                                           sensitivity=1.0)]))
                good += ["wfdb/" + header.stem, "wfdb/" + header.stem + "-dicom"]
                wfdb_pairs.append(header.stem)


        # --set wins over what the sources say.
        batch = run("encode", inputs, "-o", out, "-j", "6", "--report", folder / "report.jsonl", "--no-progress",
                    "--set", "name=Set^By^User")
        assert batch.returncode == 3, (batch.returncode, batch.stderr)  # the clash is a file error
        report = read_report(folder / "report.jsonl", inputs)
        lines = batch.stdout.splitlines()
        for name in good:
            entry = next(e for f, e in report.items() if f.rsplit(".", 1)[0] == name and f != "direct.xml")
            assert entry["status"] == "converted", entry
            assert (out / (name + ".rec")).is_file(), name
        assert report["direct.xml"]["status"] == "failed"
        assert "is already made from" in report["direct.xml"]["reason"], report["direct.xml"]
        check_refusals(refused, report, lines, out)
        assert "pair/r.csv" not in report and "no lead II" in report["pair/r.hea"]["reason"], report["pair/r.hea"]
        assert "resampled from 1000 Hz to 500 Hz" in report["long.dcm"]["reason"], report["long.dcm"]
        assert "60.000 s of signal; kept the 10 s from 0 s" in report["long.dcm"]["reason"]
        assert f"{len(report)} files: {len(good)} encoded, 0 up to date, {len(report) - len(good)} failed" in batch.stderr

        # The source's facts in the record's fields.
        assert fields(out / "exact.rec") == {"id": "P-1", "name": "Set^By^User", "date": "2020-05-05T09:49",
                                             "variable-text": "Sex: F; Birth date: 1950-01-01"}
        assert fields(out / "pydicom-sample.rec")["id"] == "642341"
        assert fields(out / "pydicom-sample.rec")["date"] == "2013-01-25T10:59"
        assert "Institution: E. O. Ospedali Galliera" in fields(out / "pydicom-sample.rec")["variable-text"]
        assert fields(out / "example-aecg.rec") == {
            "id": "SBJ-123", "name": "Set^By^User", "date": "2002-11-22T09:10",
            "variable-text": "Sex: M; Birth date: 1953-05-08; Trial: PUK-123-TRL-1; Visit: VISIT_3"}
        assert fields(out / "aecg.rec") == {"id": "SBJ-9", "name": "Set^By^User", "date": "2021-03-04T05:06",
                                            "variable-text": "Sex: F"}
        assert fields(out / "direct.rec")["id"] == ""  # a CSV says nothing about its recording

        # Fidelity. The same samples make the same record. Leads that went through
        # another scale (or rate) are other input: two encodes, each with the usual
        # error, differ by up to about sqrt(2) times it, and the route's rounding adds
        # its own step / sqrt(12); and the route's record keeps to the recording
        # about as well as the direct one does.
        direct = decode(out / "direct.rec")
        usual = rms(direct, base)
        assert rms(decode(out / "exact.rec"), direct) == 0.0

        def check_route(record, step):
            decoded = decode(record)
            apart, own = rms(decoded, direct), rms(decoded, base)
            assert apart <= numpy.sqrt(2) * usual + step / numpy.sqrt(12), (record.name, apart, usual)
            assert own <= 1.5 * usual, (record.name, own, usual)
            return f"{record.name}: {apart:.2f} uV rms from the direct encode, {own:.2f} from the recording"

        routes = [check_route(out / "scaled.rec", 2.5), check_route(out / "aecg.rec", 2.5),
                  check_route(out / "long.rec", 0.0)]
        for stem in wfdb_pairs:
            record = out / "wfdb" / (stem + ".rec")
            assert fields(record)["id"] == stem, fields(record)
            apart = rms(decode(out / "wfdb" / (stem + "-dicom.rec")), decode(record))
            print(f"{stem}: WFDB and DICOM of its CSV decode {apart:.3f} uV rms apart; fields {fields(record)}")
            assert apart == 0.0, stem
        print(f"direct encode: {usual:.2f} uV rms from the recording; " + "; ".join(routes))

        # Again: what is made is up to date; the bad files are still bad.
        again = run("encode", inputs, "-o", out, "--no-progress")
        assert again.returncode == 3  # the clash again
        assert f"{len(good)} up to date" in again.stderr and " 0 encoded" in again.stderr, again.stderr

    # One file at a time: one line naming the file, no record, exit code 1.
    for name, fragment in refused.items():
        target = folder / "one.rec"
        done = run("encode", bad / name, "-o", target)
        assert done.returncode == 1, (name, done.returncode, done.stderr)
        assert done.stderr.count("\n") == 1 and done.stderr.startswith(f"ecgplug: {bad / name}: "), done.stderr
        assert fragment in done.stderr and not target.exists(), (name, done.stderr)

    # Never over an input: a table named .rec would be replaced by its own record.
    (folder / "table.rec").write_bytes((bad / "not-aecg.xml").read_bytes())
    over = run("encode", folder / "table.rec", bad / "one-lead.dcm", "-o", folder, "--no-progress")
    assert over.returncode == 3, over.stderr
    assert "would replace an input" in over.stdout, over.stdout
    assert (folder / "table.rec").read_bytes() == (bad / "not-aecg.xml").read_bytes()
print("encode from DICOM and aECG: ok")
