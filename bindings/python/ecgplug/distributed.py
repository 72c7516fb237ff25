"""The batch conversion of ``ecgplug convert`` on a Dask cluster.

>>> from dask.distributed import Client
>>> import ecgplug.distributed
>>> client = Client("tcp://scheduler:8786")          # or Client(LocalCluster())
>>> report = ecgplug.distributed.convert(["archive"], "archive-wfdb", to="wfdb", client=client)

``export(paths, store, client=client)`` does the same for
:func:`ecgplug.dataset.export`: the workers decode, the caller appends their
rows to the store in file order, so the store has one writer.

Files go to the workers in batches; each batch runs the ``ecgplug`` tool on its
worker, so the outputs are exactly those of ``ecgplug convert`` (the same
folder tree, files that appear whole or not at all, outputs no older than their
input left alone). When a worker dies, the scheduler hands its batches to
another worker; the files the dead worker finished are up to date by then and
are not written again, so every output is written once. The tool must be at the
same path on every worker (``tool=``, else ``$ECGPLUG_TOOL``, ``ecgplug`` on
PATH, or the build beside this package), and every worker must see the input
and output folders (a shared file system).
"""
from __future__ import annotations

import ctypes
import glob
import json
import os
import re
import shutil
import signal
import subprocess
import tempfile
from typing import Any, Dict, Iterable, List, Optional, Sequence, Tuple, Union

from ._paths import PathLike, record_files

FORMATS = ("wfdb", "edf", "csv", "json")
_PR_SET_PDEATHSIG = 1


def find_tool(tool: Optional[PathLike] = None) -> str:
    """The ecgplug tool: ``tool``, ``$ECGPLUG_TOOL``, ``ecgplug`` on PATH, or the build's.

    A ``tool`` named that cannot be run is FileNotFoundError: the workers would
    otherwise run another tool than the one asked for."""
    if tool is not None:
        if not os.access(os.fspath(tool), os.X_OK):
            raise FileNotFoundError(f"{os.fspath(tool)}: not a tool that can be run (tool=)")
        return os.path.abspath(os.fspath(tool))
    candidates = [tool, os.environ.get("ECGPLUG_TOOL"), shutil.which("ecgplug"),
                  os.path.join(os.path.dirname(__file__), "..", "..", "bin", "ecgplug")]
    for candidate in candidates:
        if candidate and os.access(os.fspath(candidate), os.X_OK):
            return os.path.abspath(os.fspath(candidate))
    raise FileNotFoundError("the ecgplug tool is not found: pass tool= or set ECGPLUG_TOOL")


def _die_with_parent() -> None:
    # A tool run outlives no worker: a worker that dies takes its conversion
    # with it, so only the batch's retry converts the file it held.
    libc = ctypes.CDLL(None, use_errno=True)
    libc.prctl(_PR_SET_PDEATHSIG, signal.SIGKILL, 0, 0, 0)


def _convert_batch(batch: Sequence[Tuple[str, str]], outdir: str, to: str, tool: str,
                   options: Sequence[str]) -> List[Dict[str, str]]:
    """Runs on a worker: one tool run per output folder of the batch."""
    by_folder: Dict[str, List[str]] = {}
    for file, relative in batch:
        by_folder.setdefault(relative, []).append(file)
    entries: List[Dict[str, str]] = []
    with tempfile.TemporaryDirectory(prefix="ecgplug-batch-") as scratch:
        for number, (relative, files) in enumerate(by_folder.items()):
            report = os.path.join(scratch, f"report-{number}.jsonl")
            command = [tool, "convert", *files, "-o", os.path.join(outdir, relative), "--to", to, "-j", "1",
                       "--report", report, "--no-progress", "-q", *options]
            done = subprocess.run(command, capture_output=True, text=True, preexec_fn=_die_with_parent)
            if not os.path.exists(report):
                raise RuntimeError(f"ecgplug convert exited {done.returncode} without a report: "
                                   f"{done.stderr.strip()}")
            with open(report, encoding="utf-8") as lines:
                entries.extend(json.loads(line) for line in lines if line.strip())
    return entries


def _output_key(file: str, relative: str, to: str, reference: bool) -> Tuple[str, str]:
    """The output folder and record name the tool gives a file: files that share
    one would write the same outputs."""
    stem = os.path.splitext(os.path.basename(file))[0]
    if to != "wfdb":
        return relative, stem
    name = re.sub(r"[^A-Za-z0-9_-]", "_", stem) or "record"
    if reference and name.endswith("_ref"):
        name = name[:-len("_ref")]  # its outputs meet the reference record of the name without it
    return relative, name


def _batches(files: List[Tuple[str, str]], size: int, to: str,
             reference: bool) -> List[List[Tuple[str, str]]]:
    """Batches of about ``size`` files in input order. Files that would make the
    same outputs share a batch, so one tool run sees them all and refuses every
    one but the first, as a single ``ecgplug convert`` would."""
    groups: Dict[Tuple[str, str], List[Tuple[str, str]]] = {}
    for file, relative in files:
        groups.setdefault(_output_key(file, relative, to, reference), []).append((file, relative))
    batches: List[List[Tuple[str, str]]] = []
    batch: List[Tuple[str, str]] = []
    for group in groups.values():
        if batch and len(batch) + len(group) > size:
            batches.append(batch)
            batch = []
        batch.extend(group)
    if batch:
        batches.append(batch)
    return batches


def _sweep_leftovers(outdir: str) -> None:
    # A worker killed in the middle of a file leaves its hidden temporary file.
    for leftover in glob.glob(os.path.join(glob.escape(outdir), "**", ".*.part-*"), recursive=True):
        try:
            os.unlink(leftover)
        except OSError:
            pass


def convert(paths: Union[PathLike, Iterable[PathLike]], outdir: PathLike, *, to: str = "wfdb",
            client: Any = None, batch_size: int = 64, tool: Optional[PathLike] = None,
            reference: bool = False, force: bool = False) -> List[Dict[str, str]]:
    """Converts every record of ``paths`` (files, or folders searched for
    ``*.rec``) into ``outdir`` as ``to`` (wfdb, edf, csv or json) on the Dask
    cluster of ``client`` (a ``distributed.Client``; None starts a LocalCluster
    for the call).

    Returns the report, one ``{"file", "status", "reason"}`` per file in input
    order, status ``converted``, ``up-to-date`` or ``failed``. A batch that
    fails as a whole (its tool run broke) reports its files as failed with the
    reason; the other batches go on.
    """
    if to not in FORMATS:
        raise ValueError(f"to must be one of {', '.join(FORMATS)}, not {to!r}")
    if batch_size < 1:
        raise ValueError("batch_size must be at least 1")
    from distributed import Client, LocalCluster, as_completed

    tool_path = find_tool(tool)
    outdir = os.path.abspath(os.fspath(outdir))
    os.makedirs(outdir, exist_ok=True)
    files = [(os.path.abspath(file), relative) for file, relative in record_files(paths)]
    options = (["--reference"] if reference else []) + (["--force"] if force else [])
    own_client = client is None
    if own_client:
        client = Client(LocalCluster(processes=True, threads_per_worker=1))
    try:
        batches = _batches(files, batch_size, to, reference)
        futures = client.map(_convert_batch, batches, outdir=outdir, to=to, tool=tool_path, options=options,
                             pure=False)
        batch_of = {future.key: batch for future, batch in zip(futures, batches)}
        by_file: Dict[str, Dict[str, str]] = {}
        for future in as_completed(futures):
            try:
                for entry in future.result():
                    by_file[entry["file"]] = entry
            except Exception as problem:  # the batch as a whole; its files are reported
                for file, _ in batch_of[future.key]:
                    by_file[file] = {"file": file, "status": "failed", "reason": str(problem)}
    finally:
        if own_client:
            cluster = client.cluster
            client.close()
            cluster.close()
    _sweep_leftovers(outdir)
    return [by_file.get(file, {"file": file, "status": "failed", "reason": "no report for this file"})
            for file, _ in files]


def _read_batch(files: Sequence[str]) -> List[Dict[str, Any]]:
    """Runs on a worker: the store rows of the batch's records."""
    from .dataset import _one_record
    return [_one_record(file) for file in files]


def export(paths: Union[PathLike, Iterable[PathLike]], store: Any, *, client: Any = None,
           batch_size: int = 64) -> Dict[str, int]:
    """:func:`ecgplug.dataset.export` with the records decoded on the cluster of
    ``client`` (None: a LocalCluster for the call). Rows are appended in file
    order, ``batch_size`` records at a time, by this process alone."""
    if batch_size < 1:
        raise ValueError("batch_size must be at least 1")
    from distributed import Client, LocalCluster

    from .dataset import _append, _open_store

    files = [os.path.abspath(file) for file, _ in record_files(paths)]
    group = _open_store(store, batch_size)
    own_client = client is None
    if own_client:
        client = Client(LocalCluster(processes=True, threads_per_worker=1))
    written = failed = 0
    try:
        futures = client.map(_read_batch, [files[start:start + batch_size]
                                           for start in range(0, len(files), batch_size)], pure=False)
        for future in futures:  # in order: each batch is appended when it and those before it are in
            rows = future.result()
            _append(group, rows)
            written += len(rows)
            failed += sum(1 for row in rows if not row["decoded"])
            future.release()
    finally:
        if own_client:
            cluster = client.cluster
            client.close()
            cluster.close()
    return {"records": written, "failed": failed}
