"""One walk report everywhere: `ecgplug check`, `ecgplug convert`,
ecgplug.dataset.export and ecgplug.distributed.convert go through the shared
walk fixture (tests/fixtures/walk) and reach the same files, and report the
same problem for each file they could not reach, as the host layer's walk
gives them. A FIFO blocks none of them."""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading

import pytest
import zarr

import ecgplug.dataset
import ecgplug.distributed
from conftest import REPOSITORY, tool_path
from ecgplug import _batch

sys.path.insert(0, str(REPOSITORY / "tests" / "fixtures" / "walk"))
import make_walk_tree as tree  # noqa: E402

try:
    import distributed
except ImportError:  # the cluster's case skips; the others still compare
    distributed = None

SECONDS = 120  # far more than any of them needs; a FIFO opened would block forever
REACHED = "reached"


def within_time(action, what):
    """Runs `action` on a thread that must finish: a FIFO opened blocks forever."""
    outcome = {}

    def run():
        try:
            outcome["value"] = action()
        except BaseException as problem:  # handed to the test below
            outcome["error"] = problem

    runner = threading.Thread(target=run, daemon=True)
    runner.start()
    runner.join(SECONDS)
    assert not runner.is_alive(), f"{what} did not finish: blocked on the FIFO?"
    if "error" in outcome:
        raise outcome["error"]
    return outcome["value"]


def run_tool(*arguments):
    return subprocess.run([tool_path(), *map(str, arguments)], capture_output=True, text=True, timeout=SECONDS)


def verdicts_of_check(root):
    done = run_tool("check", "-v", "--no-progress", root)
    assert done.returncode == 3, done.stderr
    lines = [line.partition(": ") for line in (done.stdout + done.stderr).splitlines()
             if line.startswith(str(root) + os.sep)]
    return [(path, REACHED if text.startswith("ok (") else text) for path, _, text in lines]


def verdicts_of_convert(root, out):
    report = out / "report.jsonl"
    done = run_tool("convert", root, "-o", out, "--to", "csv", "--report", report, "-q", "--no-progress")
    assert done.returncode == 3, done.stderr
    entries = [json.loads(line) for line in report.read_text().splitlines()]
    return [(entry["file"], REACHED if entry["status"] != "failed" else entry["reason"]) for entry in entries]


def verdicts_of_export(root, store):
    within_time(lambda: ecgplug.dataset.export([root], store), "dataset.export")
    group = zarr.open_group(str(store), mode="r")
    rows = zip(group["metadata/file"][:], group["metadata/decoded"][:], group["metadata/error"][:])
    verdicts = []
    for file, decoded, error in rows:
        assert decoded or error.startswith(f"{file}: "), error
        verdicts.append((file, REACHED if decoded else error[len(file) + 2:]))
    return verdicts, group


def verdicts_of_cluster(root, out):
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=False,
                                  dashboard_address=None) as local, distributed.Client(local) as client:
        report = within_time(lambda: ecgplug.distributed.convert([root], out, to="csv", client=client,
                                                                 batch_size=1), "distributed.convert")
    return [(entry["file"], REACHED if entry["status"] != "failed" else entry["reason"]) for entry in report], report


@pytest.fixture(scope="module")
def walked(tmp_path_factory):
    """The fixture tree and what each of the four made of it."""
    if tool_path() is None:
        pytest.skip("the ecgplug tool is not built (set ECGPLUG_TOOL)")
    scratch = tmp_path_factory.mktemp("walk")
    root = scratch / "tree"
    tree.make(root)
    try:
        walk = [(path, problem or REACHED) for path, problem in _batch.walk([root])]
        check = verdicts_of_check(root)
        convert = verdicts_of_convert(root, scratch / "tool-out")
        export, store = verdicts_of_export(root, scratch / "ecg.zarr")
        cluster, cluster_report = verdicts_of_cluster(root, scratch / "cluster-out") if distributed else (None, None)
        yield {"root": root, "walk": walk, "check": check, "convert": convert, "export": export,
               "cluster": cluster, "store": store, "cluster_report": cluster_report,
               "locked_is_real": tree.unreadable_folder_is_real(root)}
    finally:
        tree.unlock(root)


def walk_report(verdicts, damaged):
    """The verdicts as a walk report: a record the consumer opened is reached,
    whatever it then found in it (check fails the damaged record on its checksum)."""
    return [(path, REACHED if path == damaged else text) for path, text in verdicts]


@pytest.mark.parametrize("consumer", ["check", "convert", "export", "cluster"])
def test_every_consumer_gives_the_walk_report_of_the_host_walk(walked, consumer):
    root = walked["root"]
    if walked[consumer] is None:
        pytest.skip("dask.distributed is not installed")
    damaged = str(root / tree.DAMAGED)
    expected = walked["walk"]
    assert walk_report(walked[consumer], damaged) == expected
    problems = dict(expected)
    for link in (tree.DANGLING, tree.LOOP):
        assert problems[str(root / link)] == "dangling link"
    assert problems[str(root / tree.GOOD)] == REACHED and problems[damaged] == REACHED
    # The FIFO is never opened as a record, nor waited on.
    assert problems.get(str(root / tree.PIPE), "not reached") != REACHED


def test_each_consumer_sees_the_damage_in_its_own_way(walked):
    damaged = str(walked["root"] / tree.DAMAGED)
    assert "stored checksum" in dict(walked["check"])[damaged]
    for entry in walked["cluster_report"] or []:
        if entry["file"] == damaged:
            assert entry["status"] == "converted" and "stored checksum" in entry["reason"]
    group = walked["store"]
    row = list(group["metadata/file"][:]).index(damaged)
    assert group["metadata/decoded"][row] and not group["metadata/checksum_ok"][row]


def test_an_unreadable_folder_is_reported_alike(walked):
    if not walked["locked_is_real"]:
        pytest.skip("running as root: a folder of mode 000 is readable all the same (the link loop stands in)")
    locked = str(walked["root"] / tree.LOCKED)
    for consumer in ("walk", "check", "convert", "export", "cluster"):
        if walked[consumer] is None:
            continue
        problems = dict(walked[consumer])
        assert problems[locked].startswith("cannot read the folder"), consumer
        assert str(walked["root"] / tree.LOCKED_RECORD) not in problems, consumer



NOBODY = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]


def test_as_root_the_unreadable_folder_is_checked_by_another_user():
    """Root reads a folder of mode 000, so as root the test above runs again as
    nobody, where the folder is unreadable for real."""
    if os.geteuid() != 0:
        pytest.skip("not root: the unreadable folder was real above")
    if tool_path() is None:
        pytest.skip("the ecgplug tool is not built (set ECGPLUG_TOOL)")
    package = os.path.dirname(os.path.dirname(ecgplug.__file__))
    needed = [__file__, os.path.join(package, "ecgplug", "__init__.py"), tool_path()]
    if subprocess.run([*NOBODY, "sh", "-c", 'for f; do test -r "$f" || exit 1; done', "-", *needed]).returncode:
        pytest.skip("nobody may not read this tree, the package or the tool")
    # pytest's own temporary folders are root's alone: one nobody may write in.
    scratch = tempfile.mkdtemp(prefix="ecgplug-walk-")
    try:
        os.chmod(scratch, 0o777)
        environment = {**os.environ, "HOME": scratch, "PYTHONPATH": package,
                       "ECGPLUG_TOOL": os.path.abspath(tool_path())}
        done = subprocess.run([*NOBODY, sys.executable, "-m", "pytest", "-q", "-rs", "-p", "no:cacheprovider",
                               "--basetemp", os.path.join(scratch, "nobody"), "-k", "unreadable_folder_is_reported",
                               __file__], capture_output=True, text=True, env=environment, cwd=scratch, timeout=300)
    finally:
        subprocess.run(["chmod", "-R", "u+rwx", scratch])
        shutil.rmtree(scratch)
    assert done.returncode == 0 and "1 passed" in done.stdout and "skipped" not in done.stdout, done.stdout


def test_paths_go_in_as_open_takes_them_and_names_come_back_whole(tmp_path):
    folder = tmp_path / "in"
    folder.mkdir()
    odd = os.fsdecode(b"caf\xe9.rec")  # not UTF-8: kept as os.fsdecode keeps it
    (folder / odd).write_bytes(tree.SAMPLE.read_bytes())
    expected = [(str(folder / odd), "")]
    for named in (str(folder), os.fsencode(folder), folder, [folder], (os.fsencode(folder),)):
        assert _batch.walk(named) == expected, named
    [job] = _batch.convert_jobs(folder, os.fsencode(tmp_path / "out"), "csv")
    assert job == (str(folder / odd), str(tmp_path / "out"), odd[:-4], "")
    assert _batch.convert_job(job, "csv") == ("converted", "")
    assert os.path.exists(os.fsencode(tmp_path / "out") + b"/caf\xe9.csv")
    assert _batch.check_file(os.fsencode(folder / odd)) == (True, "", "Compact")
