"""How fast the package reads records: read + signal() per record against the
library's decode alone (item 3836, called on held records), and the speed-up
of 8 threads over 1. A benchmark, not a test: it prints figures. Every ratio
compares figures of the same run; the load average says how busy the
machine was.

Python threads hand the GIL over twice per record (opening and the signal
run without it); on a busy machine each hand-over to a sleeping thread costs
tens of microseconds, whatever the package does, so the last lines give what
threads outside Python reach on the same records: ecgplug.signals and the
library alone. The time a record keeps the GIL is its time on one thread less
the time the package counts without it (_host.seconds_without_gil). The
library-alone figure and the stand-in time with ecgplug._bench, which the
build stages with ECGPLUG_BENCHMARKS (the default) and no installed package
holds.

    PYTHONPATH=build/linux/python /usr/bin/python3 bindings/python/bench/bench_read.py [--rounds N]
"""
import argparse
import os
import pathlib
import threading
import time

import numpy as np

import ecgplug
from ecgplug import _bench, _host

EXAMPLES = pathlib.Path(__file__).resolve().parents[3] / "examples"


def best_of(repeats, work):
    """The fastest of `repeats` runs of work(), in seconds."""
    times = []
    for _ in range(repeats):
        start = time.perf_counter()
        work()
        times.append(time.perf_counter() - start)
    return min(times)


def calls_per_second(threads, per_thread, work):
    """Calls per second of `threads` threads each running work(barrier), which
    makes its calls, `per_thread` of them, once it has passed barrier.wait():
    the clock runs from there to the last thread's end."""
    barrier = threading.Barrier(threads + 1)
    workers = [threading.Thread(target=work, args=(barrier,)) for _ in range(threads)]
    for worker in workers:
        worker.start()
    barrier.wait()
    start = time.perf_counter()
    for worker in workers:
        worker.join()
    return threads * per_thread / (time.perf_counter() - start)


def read_and_decode(paths, datas, rounds, repeats=9):
    """Seconds per record of ecgplug.read(path).signal(), the way a user calls it,
    and of the library's decode alone (item 3836 into a held WaveBlock), timed
    in turns so that both see the same load on the machine."""
    hosts = [_host.Host(data) for data in datas]
    for host in hosts:
        host.decode()

    def python():
        for _ in range(rounds):
            for path in paths:
                ecgplug.read(path).signal()

    def library():
        for _ in range(rounds):
            for host in hosts:
                host.decode(again=True)

    python_times, library_times = [], []
    for _ in range(repeats):
        python_times.append(best_of(1, python))
        library_times.append(best_of(1, library))
    count = rounds * len(paths)
    return min(python_times) / count, min(library_times) / count


def one_and_eight(rate, turns=5):
    """The best rates on 1 and on 8 threads of `rate(threads)`, measured in turns
    so that both see the same load on the machine."""
    one = eight = 0.0
    for _ in range(turns):
        one = max(one, rate(1))
        eight = max(eight, rate(8))
    return one, eight


def threaded(sources, threads, per_thread, reuse=False):
    """Records per second with `threads` threads each reading `per_thread` records
    from `sources` (paths or bytes; `reuse`: each thread into one array of its
    own, signal(out=...))."""

    def work(barrier):
        out = np.empty((_host.RHYTHM_SAMPLES, len(ecgplug.LEAD_NAMES)), order="F") if reuse else None
        read = ecgplug.read
        barrier.wait()
        for index in range(per_thread):
            read(sources[index % len(sources)]).signal(out=out)

    return calls_per_second(threads, per_thread, work)


def under_gil(sources, rounds, reuse, repeats=9):
    """Seconds per record that read(source).signal() keeps the GIL on one thread:
    its time less what the package spent with the GIL released (the file read,
    the probe, the decode, the fill), as the package counts it. Also the two
    times without the GIL per record: opening, and the signal."""
    out = np.empty((_host.RHYTHM_SAMPLES, len(ecgplug.LEAD_NAMES)), order="F") if reuse else None
    count = rounds * len(sources)
    held = opening = signal = float("inf")
    for _ in range(repeats):
        free, start = _host.seconds_without_gil(), time.perf_counter()
        for _ in range(rounds):
            for source in sources:
                ecgplug.read(source).signal(out=out)
        took = time.perf_counter() - start
        held = min(held, (took - (_host.seconds_without_gil() - free)) / count)
        # The split, in a pass of its own (asking the count costs time under the GIL).
        opened = signalled = 0.0
        for _ in range(rounds):
            for source in sources:
                free = _host.seconds_without_gil()
                record = ecgplug.read(source)
                read = _host.seconds_without_gil()
                record.signal(out=out)
                opened += read - free
                signalled += _host.seconds_without_gil() - read
        opening, signal = min(opening, opened / count), min(signal, signalled / count)
    return held, opening, signal


def threaded_decode(datas, threads, per_thread):
    """Decodes per second on `threads` Python threads, one call (one GIL hand-over) per decode."""

    def work(barrier):
        hosts = [_host.Host(data) for data in datas]
        for host in hosts:
            host.decode()
        barrier.wait()
        for index in range(per_thread):
            hosts[index % len(hosts)].decode(again=True)

    return calls_per_second(threads, per_thread, work)


def library_decode(datas, threads, rounds):
    """Decodes per second of the library alone: `threads` threads outside Python,
    each decoding every record `rounds` times, no Python between the calls."""
    return threads * rounds * len(datas) / _bench.time_decodes(datas, threads, rounds)


def stand_in(threads, per_thread, frees, held):
    """Calls per second of `threads` Python threads each calling `per_thread` times,
    for each time in `frees`, a function busy that many microseconds without the
    GIL, and working `held` microseconds with it in all: a record's pattern of
    GIL hand-overs with no decode, no memory, no library."""

    def work(barrier):
        barrier.wait()
        for _ in range(per_thread):
            for free in frees:
                _bench.spin_without_gil(free)
            end = time.perf_counter() + held * 1e-6
            while time.perf_counter() < end:
                pass

    return calls_per_second(threads, per_thread, work)


def batch(records, threads, units="uV", reuse=False):
    """Records per second of ecgplug.signals over `records`, on `threads` threads
    (`reuse`: into the same array each time, signals(out=...))."""
    out = ecgplug.signals(records, units, threads=threads) if reuse else None
    return len(records) / best_of(1, lambda: ecgplug.signals(records, units, threads=threads, out=out))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rounds", type=int, default=40, help="passes over the sample records per timing")
    arguments = parser.parse_args()
    paths = sorted(str(path) for path in EXAMPLES.glob("*.rec"))
    datas = [pathlib.Path(path).read_bytes() for path in paths]
    for path in paths:  # warm the page cache and the allocator
        ecgplug.read(path).signal()

    print(f"load average {os.getloadavg()[0]:.1f} on {os.cpu_count()} cores")
    python, library = read_and_decode(paths, datas, arguments.rounds)
    print(f"python read+signal: {python * 1e6:.0f} us per record, {python / library:.2f} x the C decode "
          f"({library * 1e6:.0f} us; goal: at most 1.5 x)")

    per_thread = arguments.rounds * len(paths)
    cores = os.cpu_count() or 1
    for sources, reuse, label, goal in ((paths, False, "read(path).signal()", 4.0),
                                        (paths, True, "read(path).signal(out=)", None),
                                        (datas, True, "read(bytes).signal(out=)", 5.0)):
        one, eight = one_and_eight(lambda threads: threaded(sources, threads, per_thread, reuse))
        wanted = f"; goal: at least {goal:.0f} x" if goal else ""
        print(f"8 threads over 1, {label}: {eight / one:.2f} x ({one:.0f} and {eight:.0f} records per second; "
              f"{cores} cores{wanted})")
    held = {}
    for sources, reuse, label in ((datas, True, "read(bytes).signal(out=)"), (paths, False, "read(path).signal()")):
        held[label] = under_gil(sources, arguments.rounds, reuse)
        print(f"under the GIL per record, {label}: {held[label][0] * 1e6:.2f} us (without it: opening "
              f"{held[label][1] * 1e6:.1f} us, the signal {held[label][2] * 1e6:.1f} us; goal: at most 1 us)")
    records = [ecgplug.read(path) for path in paths] * 8
    for units, reuse in (("uV", False), ("uV", True), ("raw", False)):
        one, eight = one_and_eight(lambda threads: batch(records, threads, units, reuse))
        label = f"{units!r}, out=" if reuse else repr(units)
        print(f"ecgplug.signals({label}), 8 threads over 1: {eight / one:.2f} x "
              f"({one:.0f} and {eight:.0f} records per second)")
    # The same pattern without the package: what the GIL's hand-overs alone allow.
    gil, opening, signal = (figure * 1e6 for figure in held["read(bytes).signal(out=)"])
    one, eight = one_and_eight(lambda threads: stand_in(threads, per_thread, (opening, signal), gil))
    print(f"stand-in ({opening:.0f} and {signal:.0f} us without the GIL, {gil:.1f} us with it), "
          f"8 threads over 1: {eight / one:.2f} x")
    # One GIL hand-over per decode against none: what Python threads cost.
    one, eight = one_and_eight(lambda threads: threaded_decode(datas, threads, per_thread))
    print(f"library decode from Python threads, 8 threads over 1: {eight / one:.2f} x "
          f"({one:.0f} and {eight:.0f} decodes per second)")
    # What the machine gives the decode itself right now: the ceiling for every figure above.
    one, eight = one_and_eight(lambda threads: library_decode(datas, threads, arguments.rounds))
    print(f"library decode alone, 8 threads over 1: {eight / one:.2f} x "
          f"({one:.0f} and {eight:.0f} decodes per second; load average {os.getloadavg()[0]:.1f})")


if __name__ == "__main__":
    main()
