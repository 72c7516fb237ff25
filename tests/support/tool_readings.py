"""What the tool's outputs say, read back for the Python tests that compare
converters' files with them: a decode CSV's leads, a record's `info --json`
document and the beats in it."""

import csv
import io
import json
import subprocess

import numpy as np


def read_leads_csv(text):
    """Lead name -> numbers of a decode CSV (the time column left out; the units
    in the names, "I (uV)", dropped; a units line, when there is one, skipped)."""
    rows = list(csv.reader(io.StringIO(text)))
    names, body = [name.split(" (")[0] for name in rows[0]], rows[1:]
    if body and body[0][0] == "s":
        body = body[1:]
    values = np.array(body, dtype=float)
    return {name: values[:, i] for i, name in enumerate(names) if name not in ("time", "time_s")}


def run_program(*arguments, check=True):
    """A program's run, its output as text; AssertionError when it fails and `check`."""
    done = subprocess.run([str(a) for a in arguments], capture_output=True, text=True)
    if check and done.returncode != 0:
        raise AssertionError(f"{' '.join(map(str, arguments))} exited {done.returncode}: {done.stderr}")
    return done


def tool_decode(tool, record, raw=False, reference=False):
    """Lead name -> the tool's decode of a record (microvolts, or stored units when raw)."""
    arguments = ["decode", record, "-o", "-"]
    if raw:
        arguments.append("--raw")
    if reference:
        arguments.append("--reference")
    return read_leads_csv(run_program(tool, *arguments).stdout)


def tool_info(tool, record):
    """The tool's `info --json` document of a record, without the samples."""
    return json.loads(run_program(tool, "info", "--json", "--no-samples", record).stdout)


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
