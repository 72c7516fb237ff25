"""A small WFDB reader for the tests, written from the WFDB format documentation
(header(5), signal(5), annot(5) of the WFDB Software Package): header lines,
format 16 signal files and MIT annotation files. It shares nothing with the
converter it checks."""

from dataclasses import dataclass, field
from pathlib import Path

import numpy as np


@dataclass
class Signal:
    file_name: str
    fmt: str
    gain: float
    baseline: int
    units: str
    adc_resolution: int
    adc_zero: int
    initial_value: int
    checksum: int
    block_size: int
    description: str


@dataclass
class Header:
    name: str
    signal_count: int
    frequency: float
    samples: int
    base_time: str | None
    base_date: str | None
    signals: list = field(default_factory=list)
    comments: list = field(default_factory=list)


def _gain_baseline_units(text):
    # "gain(baseline)/units", each part optional after the gain.
    units = "mV"
    if "/" in text:
        text, units = text.split("/", 1)
    baseline = None
    if "(" in text:
        text, rest = text.split("(", 1)
        baseline = int(rest.rstrip(")"))
    return float(text), baseline, units


def read_header(path):
    lines = Path(path).read_text(encoding="latin-1").splitlines()
    comments = [line[1:].strip() for line in lines if line.startswith("#")]
    body = [line for line in lines if line.strip() and not line.startswith("#")]
    record = body[0].split()
    header = Header(name=record[0], signal_count=int(record[1]), frequency=float(record[2].split("/")[0]),
                    samples=int(record[3]), base_time=record[4] if len(record) > 4 else None,
                    base_date=record[5] if len(record) > 5 else None, comments=comments)
    for line in body[1:1 + header.signal_count]:
        words = line.split(maxsplit=8)
        gain, baseline, units = _gain_baseline_units(words[2])
        adc_zero = int(words[4])
        header.signals.append(Signal(file_name=words[0], fmt=words[1], gain=gain,
                                     baseline=adc_zero if baseline is None else baseline, units=units,
                                     adc_resolution=int(words[3]), adc_zero=adc_zero,
                                     initial_value=int(words[5]), checksum=int(words[6]),
                                     block_size=int(words[7]), description=words[8] if len(words) > 8 else ""))
    return header


def read_format16(header, folder):
    """Samples in ADC units, shape (samples, signals): format 16 stores each
    sample as a little-endian 16-bit two's complement number, signals of one
    file interleaved frame by frame."""
    assert all(s.fmt == "16" for s in header.signals)
    file_names = {s.file_name for s in header.signals}
    assert len(file_names) == 1, "the tests expect one signal file"
    raw = np.fromfile(Path(folder) / file_names.pop(), dtype="<i2")
    return raw.reshape(-1, header.signal_count)


def to_physical(header, adc):
    gains = np.array([s.gain for s in header.signals])
    baselines = np.array([s.baseline for s in header.signals])
    return (adc - baselines) / gains


SKIP, NUM, SUB, CHN, AUX = 59, 60, 61, 62, 63


def read_annotations(path):
    """(sample, code) pairs of an MIT annotation file: 16-bit little-endian
    words, the code in the top 6 bits and the time since the previous one in
    the low 10; SKIP adds a 32-bit interval (high half first); NUM, SUB, CHN and
    AUX carry fields of the previous annotation; a 0 word ends the file."""
    words = np.fromfile(path, dtype="<u2")
    time = 0
    annotations = []
    i = 0
    while i < len(words):
        word = int(words[i])
        i += 1
        code, value = word >> 10, word & 0x3FF
        if code == 0 and value == 0:
            break
        if code == SKIP:
            interval = (int(words[i]) << 16) | int(words[i + 1])
            if interval >= 1 << 31:
                interval -= 1 << 32
            time += interval
            i += 2
        elif code in (NUM, SUB, CHN):
            continue
        elif code == AUX:
            i += (value + 1) // 2
        else:
            time += value
            annotations.append((time, code))
    return annotations
