#!/usr/bin/python3
"""Where the encoder's full-band error exceeds the format's bound: the mean full
PRDN over every lead of every recording, as ecgplug_fidelity prints it, and the
same with the encoder's error replaced by the bound's in one part at a time:
below or above 62.5 Hz (what the quarter-rate rhythm can hold, and what only
the reference beats can carry), everywhere or only in the QRS zones (100 ms
before to 160 ms after each beat) of the beats that re-insert the reference
beat, of those that do not, and outside both.

    PYTHONPATH=build/linux/python bench/error_split.py DATA_DIR [--quality N] [NAME ...]

A part whose replacement lowers the mean much holds much of the excess. The
bound and the PRDN follow bench/fidelity_figures.h (the issue's definitions).
"""
import argparse
from pathlib import Path

import numpy as np
from scipy.signal import butter, filtfilt, find_peaks

import ecgplug

FS = 500
LOW = butter(8, 62.5, fs=FS)
QRS = butter(3, [5, 30], "bandpass", fs=FS)
BEFORE, AFTER = 200, 400          # the bound's template: 400 ms before to 800 ms after each R peak
ZONE_BEFORE, ZONE_AFTER = 50, 80  # a beat's QRS zone, in samples


def bound(x):
    low = filtfilt(*LOW, x, axis=0)
    band = np.abs(filtfilt(*QRS, x, axis=0)).sum(1)
    peaks = find_peaks(band, height=0.35 * np.percentile(band, 99), distance=150)[0]
    peaks = [p for p in peaks if p - BEFORE >= 0 and p + AFTER <= len(x)]
    y = low.copy()
    if peaks:
        template = np.mean([x[p - BEFORE:p + AFTER] - low[p - BEFORE:p + AFTER] for p in peaks], 0)
        for p in peaks:
            y[p - BEFORE:p + AFTER] += template
    return y


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("data")
    parser.add_argument("--quality", type=int)
    parser.add_argument("names", nargs="*")
    arguments = parser.parse_args()
    folder = Path(arguments.data)
    names = arguments.names or sorted(p.stem for p in folder.glob("*.csv"))
    parts = ["ours", "bound", "below everywhere", "above everywhere", "above, re-inserted QRS",
             "above, other QRS", "above, elsewhere", "below, re-inserted QRS", "below, other QRS", "below, elsewhere"]
    figures = {part: [] for part in parts}
    for name in names:
        table = np.genfromtxt(folder / f"{name}.csv", delimiter=",", names=True)
        if table.shape[0] != 5000 or not all(lead in table.dtype.names for lead in ecgplug.LEAD_NAMES):
            continue
        x = np.stack([table[lead] for lead in ecgplug.LEAD_NAMES], 1)
        record = ecgplug.encode(x, units="uV", quality=arguments.quality)
        y = record.signal()
        positions, types = record.beats
        zone = np.zeros(len(x), int)  # 0 elsewhere, 1 re-inserted beat, 2 other beat
        for position, kind in zip(positions, types & 7):
            zone[max(0, position - ZONE_BEFORE):position + ZONE_AFTER] = 1 if kind in (0, 5) else 2
        centred = x - x.mean(0)
        energy = (centred ** 2).sum(0)
        counted = energy > 0
        ours = centred - (y - y.mean(0))
        theirs = centred - (bound(x) - bound(x).mean(0))
        ours_low, theirs_low = filtfilt(*LOW, ours, axis=0), filtfilt(*LOW, theirs, axis=0)
        ours_high, theirs_high = ours - ours_low, theirs - theirs_low

        def prdn(error):
            return 100 * np.sqrt((error ** 2).sum(0)[counted] / energy[counted])

        figures["ours"].append(prdn(ours))
        figures["bound"].append(prdn(theirs))
        figures["below everywhere"].append(prdn(theirs_low + ours_high))
        figures["above everywhere"].append(prdn(ours_low + theirs_high))
        for value, label in ((1, "re-inserted QRS"), (2, "other QRS"), (0, "elsewhere")):
            inside = (zone == value)[:, None]
            figures[f"above, {label}"].append(prdn(np.where(inside, ours_low + theirs_high, ours)))
            figures[f"below, {label}"].append(prdn(np.where(inside, theirs_low + ours_high, ours)))
    for part in parts:
        print(f"{part:24} {np.concatenate(figures[part]).mean():6.3f} %")


if __name__ == "__main__":
    main()
