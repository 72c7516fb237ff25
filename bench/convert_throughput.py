#!/usr/bin/python3
"""Conversion throughput, in records per second: `ecgplug convert` on one core
and on all of them, then ecgplug.distributed.convert on a LocalCluster of 1, 2
and 4 single-thread workers, each as a ratio to the single-core run and to one
worker (the workers convert in their own processes through the host layer;
goal: 4 workers at least 3 x one).

    PYTHONPATH=build/linux/python bench/convert_throughput.py [--records N] [--jobs J] [--to wfdb]

The records are copies of examples/ in a scratch folder; every run converts
all of them afresh into a folder of its own.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

REPOSITORY = Path(__file__).resolve().parents[1]


def make_inputs(folder, count):
    examples = sorted((REPOSITORY / "examples").glob("*.rec"))
    for number in range(count):
        sub = folder / f"batch{number // 500:03}"
        sub.mkdir(parents=True, exist_ok=True)
        shutil.copy(examples[number % len(examples)], sub / f"r{number:06}.rec")


def timed(action):
    started = time.perf_counter()
    action()
    return time.perf_counter() - started


def fastest(runs, scratch, action):
    """The shortest of `runs` timings of action(folder), each run converting
    afresh into a folder of its own: the least disturbed by the machine's other
    work. Each run's outputs go before the next run, so that writing back an
    earlier run's files does not slow a later one."""
    seconds = []
    for run in range(runs):
        out = Path(tempfile.mkdtemp(prefix="out-", dir=scratch))
        seconds.append(timed(lambda: action(out)))
        shutil.rmtree(out)
    return min(seconds)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--records", type=int, default=3000)
    parser.add_argument("--jobs", type=int, default=os.cpu_count())
    parser.add_argument("--to", default="wfdb", choices=["wfdb", "edf", "csv", "json"])
    parser.add_argument("--tool", default=os.environ.get("ECGPLUG_TOOL", str(REPOSITORY / "build/linux/bin/ecgplug")))
    parser.add_argument("--batch-size", type=int, default=128, help="files per Dask task")
    parser.add_argument("--repeat", type=int, default=3, help="runs of each setting; the fastest counts")
    parser.add_argument("--no-dask", action="store_true")
    arguments = parser.parse_args()

    with tempfile.TemporaryDirectory(prefix="ecgplug-bench-") as scratch:
        scratch = Path(scratch)
        make_inputs(scratch / "in", arguments.records)

        def tool_run(jobs, out):
            subprocess.run([arguments.tool, "convert", scratch / "in", "-o", out, "--to", arguments.to, "-j",
                            str(jobs), "-q", "--no-progress"], check=True)

        single = arguments.records / fastest(arguments.repeat, scratch, lambda out: tool_run(1, out))
        print(f"ecgplug convert --to {arguments.to}, {arguments.records} records, fastest of {arguments.repeat} runs")
        print(f"  1 core:    {single:8.1f} records/s")
        every = arguments.records / fastest(arguments.repeat, scratch, lambda out: tool_run(arguments.jobs, out))
        goal = 0.8 * arguments.jobs
        print(f"  {arguments.jobs} cores: {every:8.1f} records/s  = {every / single:.2f} x one core "
              f"(goal {goal:.1f} x: {'met' if every / single >= goal else 'NOT met'})")
        if arguments.no_dask:
            return
        from distributed import Client, LocalCluster

        import ecgplug.distributed
        print(f"ecgplug.distributed.convert on a LocalCluster (1 thread per worker, batches of "
              f"{arguments.batch_size})")
        rates = {}
        for workers in (1, 2, 4):
            with LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                              dashboard_address=None) as cluster, Client(cluster) as client:
                seconds = fastest(arguments.repeat, scratch, lambda out: ecgplug.distributed.convert(
                    [scratch / "in"], out, to=arguments.to, client=client, batch_size=arguments.batch_size))
            rate = arguments.records / seconds
            one_worker = rates.setdefault(1, rate)
            line = (f"  {workers} worker{'s' if workers > 1 else ' '}: {rate:8.1f} records/s  = "
                    f"{rate / single:.2f} x one core, {rate / one_worker:.2f} x one worker")
            if workers == 4:
                line += f" (goal 3.0 x: {'met' if rate / one_worker >= 3.0 else 'NOT met'})"
            print(line)


if __name__ == "__main__":
    sys.exit(main())
