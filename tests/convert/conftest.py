"""Shared pieces of the converter tests: the built tool, the sample records, and
what the tool's decode and info say about a record, to compare outputs with."""

import csv
import io
import json
import os
import subprocess
from pathlib import Path

import numpy as np
import pytest

TOOL = os.environ.get("ECGPLUG_TOOL", "ecgplug")
SOURCE = Path(os.environ.get("ECGPLUG_SOURCE_DIR", Path(__file__).resolve().parents[2]))
EXAMPLES = SOURCE / "examples"
RHYTHM_MICROVOLTS_PER_UNIT = 1.25


def run_tool(*arguments, check=True):
    done = subprocess.run([TOOL, *map(str, arguments)], capture_output=True, text=True)
    if check and done.returncode != 0:
        raise AssertionError(f"ecgplug {' '.join(map(str, arguments))} exited {done.returncode}: {done.stderr}")
    return done


def example_records():
    return sorted(EXAMPLES.glob("*.rec"))


def read_leads_csv(text):
    """Lead name -> numbers of a decode CSV (the time column left out; the units
    in the names, "I (uV)", dropped; a units line, when there is one, skipped)."""
    rows = list(csv.reader(io.StringIO(text)))
    names, body = [name.split(" (")[0] for name in rows[0]], rows[1:]
    if body and body[0][0] == "s":
        body = body[1:]
    values = np.array(body, dtype=float)
    return {name: values[:, i] for i, name in enumerate(names) if name not in ("time", "time_s")}


def decoded(record, raw=True, reference=False):
    arguments = ["decode", record, "-o", "-"]
    if raw:
        arguments.append("--raw")
    if reference:
        arguments.append("--reference")
    return read_leads_csv(run_tool(*arguments).stdout)


def info(record):
    return json.loads(run_tool("info", "--json", "--no-samples", record).stdout)


def expected_beats(document):
    """(sample, dominant) per beat from items 3718 (attribute bits) and 3719 (the
    first beat's time, then distances, in milliseconds kept to 16 bits)."""
    items = document["items"]
    types = items["3718"]["value"]
    intervals = items["3719"]["value"]
    beats, time = [], 0
    for i, (kind_bits, value) in enumerate(zip(types, intervals)):
        time += value if i == 0 else (value - 65536 if value >= 32768 else value)
        sample = time // 2
        if 0 <= sample < 5000:
            beats.append((sample, (kind_bits & 7) in (0, 5)))
    return beats


@pytest.fixture(scope="session")
def converted(tmp_path_factory):
    """The sample records converted once per format, by folder."""
    made = {}

    def convert(form, *extra):
        key = (form, *extra)
        if key not in made:
            out = tmp_path_factory.mktemp(form)
            run_tool("convert", EXAMPLES, "-o", out, "--to", form, "-j", "2", *extra)
            made[key] = out
        return made[key]

    return convert


@pytest.fixture(scope="session")
def extreme(tmp_path_factory):
    """The files of a record content no sample record has (see extreme_record.cpp)."""
    program = os.environ.get("ECGPLUG_EXTREME_RECORD")
    if not program:
        pytest.skip("ECGPLUG_EXTREME_RECORD is not set (ctest sets it)")
    folder = tmp_path_factory.mktemp("extreme")
    subprocess.run([program, folder], check=True)
    return folder
