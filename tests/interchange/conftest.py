"""Shared pieces of the interchange tests: the built tool, the records they
convert (the sample records and records encoded from real recordings), what the
tool's decode and info say about a record, and the independent programs that
check the outputs (dcmtk, dicom3tools, pydicom, xmllint, Orthanc)."""

import csv
import io
import json
import os
import shutil
import subprocess
from pathlib import Path

import numpy as np
import pytest

TOOL = os.environ.get("ECGPLUG_TOOL", "ecgplug")
SOURCE = Path(os.environ.get("ECGPLUG_SOURCE_DIR", Path(__file__).resolve().parents[2]))
# HL7's aECG schema, from the shared data beside the checkout (or where
# ECGPLUG_AECG_SCHEMA says).
AECG_SCHEMA = Path(os.environ.get("ECGPLUG_AECG_SCHEMA",
                                  SOURCE.parent / "shared" / "data" / "aecg" / "schema" / "schema" / "PORT_MT020001.xsd"))
LEAD_NAMES = ["I", "II", "III", "aVR", "aVL", "aVF", "V1", "V2", "V3", "V4", "V5", "V6"]
DERIVED_LEADS = {"III", "aVR", "aVL", "aVF"}


def records():
    found = sorted((SOURCE / "examples").glob("*.rec")) + sorted((SOURCE / "tests" / "fixtures" / "recordings").glob("*.rec"))
    assert len(found) >= 14, "the sample records and the encoded recordings are all there"
    return found


def record_id(path):
    return path.stem


def dated(record):
    return not record.stem.endswith("-undated")


def need_schema():
    """Without the schema the validation is a visible skip, never a silent pass."""
    if not AECG_SCHEMA.is_file():
        pytest.skip(f"the HL7 aECG schema is not at {AECG_SCHEMA} (set ECGPLUG_AECG_SCHEMA)")


def need(program):
    """A missing checker is a visible skip, never a silent pass."""
    if shutil.which(program) is None:
        pytest.skip(f"{program} is not installed (scripts/setup.sh installs it)")


def run(*arguments, check=True):
    done = subprocess.run([str(a) for a in arguments], capture_output=True, text=True)
    if check and done.returncode != 0:
        raise AssertionError(f"{' '.join(map(str, arguments))} exited {done.returncode}: {done.stderr}")
    return done


def run_tool(*arguments, check=True):
    return run(TOOL, *arguments, check=check)


def read_leads_csv(text):
    rows = list(csv.reader(io.StringIO(text)))
    names, body = rows[0], rows[1:]
    if body and body[0][0] == "s":
        body = body[1:]
    values = np.array(body, dtype=float)
    # The header names carry their units: "I (uV)"; "time (s)".
    names = [name.split(" (")[0] for name in names]
    return {name: values[:, i] for i, name in enumerate(names) if name not in ("time_s", "time")}


def microvolts(record, reference=False):
    """Lead name -> the decode in microvolts, as `ecgplug decode` gives it."""
    arguments = ["decode", record, "-o", "-"]
    if reference:
        arguments.append("--reference")
    return read_leads_csv(run_tool(*arguments).stdout)


def info(record):
    return json.loads(run_tool("info", "--json", "--no-samples", record).stdout)


def expected_beats(document):
    """(sample, dominant) per beat from items 3718 (attribute bits) and 3719 (the
    first beat's time, then distances, in milliseconds kept to 16 bits)."""
    items = document["items"]
    beats, time = [], 0
    for i, (kind_bits, value) in enumerate(zip(items["3718"]["value"], items["3719"]["value"])):
        time += value if i == 0 else (value - 65536 if value >= 32768 else value)
        if 0 <= time // 2 < 5000:
            beats.append((time // 2, (kind_bits & 7) in (0, 5)))
    return beats


@pytest.fixture(scope="session")
def converted(tmp_path_factory):
    """Every record converted once per format, into one folder per format."""
    made = {}

    def convert(form):
        if form not in made:
            out = tmp_path_factory.mktemp(form)
            run_tool("convert", *records(), "-o", out, "--to", form, "-j", "4", "-q")
            made[form] = out
        return made[form]

    return convert
