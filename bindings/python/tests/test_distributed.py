"""ecgplug.distributed.convert on a real cluster: a dask-scheduler and two
dask-worker processes on localhost, one of them killed in the middle of a
batch. Every file still converts, and no output is written twice; files that
would make the same outputs are refused as the tool refuses them."""
import os
import shutil
import signal
import subprocess
import sys
import threading
import time

import pytest

import ecgplug.distributed
from conftest import SAMPLE_RECORDS

distributed = pytest.importorskip("distributed")

DASK_BIN = os.path.dirname(shutil.which("dask-scheduler") or sys.executable)


def start(command, log):
    return subprocess.Popen(command, stdout=log, stderr=subprocess.STDOUT, start_new_session=True)


def wait_for(condition, seconds, what):
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {what}")
        time.sleep(0.02)


@pytest.fixture
def cluster(tmp_path):
    """A scheduler and two single-thread workers without nannies (a killed worker stays dead)."""
    scheduler_file = tmp_path / "scheduler.json"
    log = open(tmp_path / "cluster.log", "w")
    processes = [start([os.path.join(DASK_BIN, "dask-scheduler"), "--scheduler-file", str(scheduler_file),
                        "--host", "127.0.0.1", "--port", "0", "--dashboard-address", ":0"], log)]
    wait_for(scheduler_file.exists, 180, "the scheduler")
    for _ in range(2):
        processes.append(start([os.path.join(DASK_BIN, "dask-worker"), "--scheduler-file", str(scheduler_file),
                                "--nthreads", "1", "--no-nanny", "--host", "127.0.0.1",
                                "--dashboard-address", ":0"], log))
    client = distributed.Client(scheduler_file=str(scheduler_file), timeout=180)
    client.wait_for_workers(2, timeout=180)
    workers = {process.pid: process for process in processes[1:]}
    assert sorted(client.run(os.getpid).values()) == sorted(workers)
    yield client, workers
    client.close()
    for process in processes:
        if process.poll() is None:
            os.killpg(process.pid, signal.SIGTERM)
    for process in processes:
        try:
            process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
    log.close()


def slow_batches(client, tmp_path):
    """Wraps each worker's batch conversion so that it logs each batch (the
    worker's pid and its files) and waits a little after its files are done, so
    that a worker can be killed holding a batch whose outputs are already
    written. Defined here, the wrapper travels to the workers by value."""
    runs = tmp_path / "runs.log"

    def install(log):
        import ecgplug.distributed as on_worker
        real = on_worker._convert_batch

        def logged_and_slow(jobs, *arguments, **options):
            with open(log, "a") as lines:
                lines.write(f"{os.getpid()} " + " ".join(job[0] for job in jobs) + "\n")
            entries = real(jobs, *arguments, **options)
            time.sleep(0.3)
            return entries

        on_worker._convert_batch = logged_and_slow

    client.run(install, str(runs))
    return runs


def test_a_killed_worker_costs_no_file_and_no_double_write(tmp_path, cluster):
    client, workers = cluster
    inputs = tmp_path / "in"
    for number in range(24):
        folder = inputs / f"ward{number % 3}"
        folder.mkdir(parents=True, exist_ok=True)
        shutil.copy(SAMPLE_RECORDS[number % len(SAMPLE_RECORDS)], folder / f"r{number:02}.rec")
    out = tmp_path / "out"
    runs = slow_batches(client, tmp_path)

    result = {}
    runner = threading.Thread(target=lambda: result.update(report=ecgplug.distributed.convert(
        [inputs], out, to="edf", client=client, batch_size=2)))
    runner.start()

    def runs_by(pid):
        if not runs.exists():
            return []
        return [line.split()[1:] for line in runs.read_text().splitlines() if int(line.split()[0]) == pid]

    victim_pid, victim = next(iter(workers.items()))

    def output_of(file):
        return (out / os.path.relpath(file, inputs)).with_suffix(".edf")

    # Kill the victim holding its second batch, once that batch's outputs are
    # written but before the batch's answer has reached the scheduler.
    wait_for(lambda: len(runs_by(victim_pid)) >= 2, 120, "the victim's second batch")
    held_files = [word for word in runs_by(victim_pid)[1] if word.endswith(".rec")]
    wait_for(lambda: all(output_of(file).exists() for file in held_files), 60, "the held batch's outputs")
    os.kill(victim_pid, signal.SIGKILL)
    victim.wait(timeout=20)
    finished = {path: (path.stat().st_ino, path.stat().st_mtime_ns) for path in out.rglob("*.edf")}
    assert all(output_of(file) in finished for file in held_files)

    runner.join(timeout=300)
    assert not runner.is_alive()
    report = result["report"]
    expected = sorted(str(path) for path in inputs.rglob("*.rec"))
    assert sorted(entry["file"] for entry in report) == expected
    assert all(entry["status"] in ("converted", "up-to-date") for entry in report), report
    status = {entry["file"]: entry["status"] for entry in report}
    assert [status[file] for file in held_files] == ["up-to-date"] * len(held_files)
    for path in inputs.rglob("*.rec"):
        assert (out / path.relative_to(inputs)).with_suffix(".edf").is_file()
    # Outputs made before the kill were not written again.
    for path, stamp in finished.items():
        assert (path.stat().st_ino, path.stat().st_mtime_ns) == stamp, f"{path} written twice"
    # The batch the victim held was run again by the other worker.
    survivor_pid = next(pid for pid in workers if pid != victim_pid)
    assert any(set(held_files) <= set(words) for words in runs_by(survivor_pid))
    assert not [p for p in out.rglob(".*") if p.is_file()]


def test_the_array_export_on_a_local_cluster_matches_the_one_on_this_process(tmp_path):
    import zarr

    import ecgplug.dataset
    inputs = tmp_path / "in"
    inputs.mkdir()
    for record in SAMPLE_RECORDS[:5]:
        shutil.copy(record, inputs)
    (inputs / "zz-broken.rec").write_bytes(b"\x01" * 400)
    (inputs / "zz-dangling.rec").symlink_to("not-there.rec")  # a row that says why, on both
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=False,
                                  dashboard_address=None) as local, distributed.Client(local) as client:
        assert ecgplug.distributed.export([inputs], tmp_path / "cluster.zarr", client=client,
                                          batch_size=2) == {"records": 7, "failed": 2, "skipped": 0}
    ecgplug.dataset.export([inputs], tmp_path / "here.zarr")
    cluster, here = (zarr.open_group(str(tmp_path / name), mode="r") for name in ("cluster.zarr", "here.zarr"))
    for name in ("signals", "reference_beats", "beats/record", "beats/sample", "beats/type", "metadata/file",
                 "metadata/fields", "metadata/error", "metadata/decoded", "metadata/checksum_ok"):
        assert (cluster[name][:] == here[name][:]).all(), name
    assert cluster["metadata/error"][6] == f"{inputs / 'zz-dangling.rec'}: dangling link"


def test_inputs_that_would_make_the_same_outputs_are_refused_across_batches(tmp_path, tool):
    # One file per batch: without care the second file of each pair found the
    # first one's outputs "up to date" and was never converted.
    pairs = [("a/x.rec", "b/x.rec"), ("a/y z.rec", "b/y_z.rec")]
    for number, pair in enumerate(pairs):
        for side, name in enumerate(pair):
            (tmp_path / name).parent.mkdir(exist_ok=True)
            shutil.copy(SAMPLE_RECORDS[(2 * number + side) % len(SAMPLE_RECORDS)], tmp_path / name)
    out = tmp_path / "out"
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=False,
                                  dashboard_address=None) as local, distributed.Client(local) as client:
        report = ecgplug.distributed.convert([tmp_path / "a", tmp_path / "b"], out, to="wfdb", client=client,
                                             batch_size=1)
    status = {os.path.relpath(entry["file"], tmp_path): entry for entry in report}
    for first, second in pairs:
        assert status[first]["status"] == "converted"
        assert status[second]["status"] == "failed"
        assert "already made from" in status[second]["reason"] and first in status[second]["reason"]
    # What stands in the output folder is the first file's conversion.
    alone = tmp_path / "alone"
    tool("convert", tmp_path / "a/x.rec", "-o", alone, "--to", "wfdb", "-q", "--no-progress")
    assert (out / "x.dat").read_bytes() == (alone / "x.dat").read_bytes()
