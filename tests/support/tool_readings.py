"""What the tool's outputs say, read back for the Python tests that compare
converters' files with them: a decode CSV's leads, a record's beats from its
`info --json` document."""

import csv
import io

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
