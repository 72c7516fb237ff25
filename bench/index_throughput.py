#!/usr/bin/python3
"""Index throughput, in records per second: `ecgplug index` over a tree of
copies of the sample records on 1 and on J cores (goal: 10,000 records/s on 8
cores over 38,400 records), a second run that keeps every row (resumed), the
same through ecgplug.index; then Record.to_dataframe(), to_xarray() and
to_mne() against signal() on one record (goal: at most 2 x signal()).

    PYTHONPATH=build/linux/python bench/index_throughput.py [--records N] [--jobs J] [--repeat R]

Figures only: nothing is asserted.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time
import timeit
from pathlib import Path

REPOSITORY = Path(__file__).resolve().parents[1]


def make_tree(folder, count):
    """Copies in folders of 500, so that every file is a file of its own (its
    own inode, hash read from disk), as in an archive."""
    examples = sorted((REPOSITORY / "examples").glob("*.rec"))
    for number in range(count):
        sub = folder / f"batch{number // 500:03}"
        sub.mkdir(parents=True, exist_ok=True)
        shutil.copy(examples[number % len(examples)], sub / f"r{number:06}.rec")


def fastest(runs, action):
    seconds = []
    for _ in range(runs):
        started = time.perf_counter()
        action()
        seconds.append(time.perf_counter() - started)
    return min(seconds)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--records", type=int, default=38400)
    parser.add_argument("--jobs", type=int, default=8)
    parser.add_argument("--repeat", type=int, default=3, help="runs of each setting; the fastest counts")
    parser.add_argument("--tool", default=os.environ.get("ECGPLUG_TOOL", str(REPOSITORY / "build/linux/bin/ecgplug")))
    arguments = parser.parse_args()
    import ecgplug

    scratch = Path(tempfile.mkdtemp(prefix="ecgplug-index-"))
    try:
        tree = scratch / "tree"
        make_tree(tree, arguments.records)
        output = scratch / "index.csv"

        def tool(jobs, resume):
            if not resume and output.exists():
                output.unlink()
            subprocess.run([arguments.tool, "index", "-q", "--no-progress", "-j", str(jobs), str(tree),
                            "-o", str(output)], check=True)

        for jobs in sorted({1, arguments.jobs}):
            seconds = fastest(arguments.repeat, lambda: tool(jobs, False))
            print(f"ecgplug index, {jobs} job{'s' if jobs > 1 else ''}: {arguments.records / seconds:,.0f} records/s "
                  f"({arguments.records} records in {seconds:.2f} s)")
        seconds = fastest(arguments.repeat, lambda: tool(arguments.jobs, True))
        print(f"ecgplug index, {arguments.jobs} jobs, every row kept: {arguments.records / seconds:,.0f} records/s")
        seconds = fastest(arguments.repeat, lambda: ecgplug.index(tree, jobs=arguments.jobs))
        print(f"ecgplug.index, {arguments.jobs} jobs, to a DataFrame: {arguments.records / seconds:,.0f} records/s")
    finally:
        shutil.rmtree(scratch)

    record = ecgplug.read(REPOSITORY / "examples" / "HR06004-compact.rec")
    calls = {"signal('mV')": lambda: record.signal("mV"), "to_dataframe()": record.to_dataframe,
             "to_xarray()": record.to_xarray, "to_mne()": record.to_mne}
    base = None
    for name, call in calls.items():
        try:
            call()
        except ImportError as missing:
            print(f"{name}: skipped ({missing})")
            continue
        each = min(timeit.repeat(call, number=200, repeat=arguments.repeat)) / 200
        base = base or each
        print(f"{name}: {each * 1e6:,.0f} us ({each / base:.1f} x signal())")
    return 0


if __name__ == "__main__":
    sys.exit(main())
