"""The batch conversion of ``ecgplug convert`` on a Dask cluster.

>>> from dask.distributed import Client
>>> import ecgplug.distributed
>>> client = Client("tcp://scheduler:8786")          # or Client(LocalCluster())
>>> report = ecgplug.distributed.convert(["archive"], "archive-wfdb", to="wfdb", client=client)

``export(paths, store, client=client)`` does the same for
:func:`ecgplug.dataset.export`: the workers decode, the caller appends their
rows to the store in file order, so the store has one writer.

The caller plans the run once, as ``ecgplug convert`` plans it: the same walk
(what it could not reach is reported as failed), the same refusals of outputs
that would replace an input, the report or another file's outputs. Batches of
jobs go to the workers; each worker converts its jobs in its own process
through the host layer the tool runs on, so the outputs are exactly those of
``ecgplug convert`` (the same folder tree, files that appear whole or not at
all, outputs no older than their input left alone). When a worker dies, the
scheduler hands its batches to another worker; the files the dead worker
finished are up to date by then and are not written again, so every output is
written once. Every worker must import this package and see the input and
output folders (a shared file system).
"""
from __future__ import annotations

import glob
import os
from typing import Any, Dict, Iterable, List, Optional, Sequence, Tuple, Union

from . import _batch
from ._paths import PathLike, as_path_list, record_files

FORMATS = _batch.FORMATS
Job = Tuple[str, str, str, str]


def _convert_batch(jobs: Sequence[Job], to: str, reference: bool, force: bool,
                   deid: Optional[str] = None, keep: Sequence[str] = ()) -> List[Dict[str, str]]:
    """Runs on a worker: its jobs one after the other, a report entry each
    (with ``deid``, a key file's name, the audit line too)."""
    entries = []
    for job in jobs:
        if deid is None:
            status, reason = _batch.convert_job(job, to, reference, force)
            entries.append({"file": job[0], "status": status, "reason": reason})
        else:
            status, reason, audit = _batch.convert_job_deid(job, to, reference, deid, list(keep))
            entries.append({"file": job[0], "status": status, "reason": reason, "audit": audit})
    return entries


def _sweep_leftovers(outdir: str) -> None:
    # A worker killed in the middle of a file leaves its hidden temporary file.
    for leftover in glob.glob(os.path.join(glob.escape(outdir), "**", ".*.part-*"), recursive=True):
        try:
            os.unlink(leftover)
        except OSError:
            pass


def convert(paths: Union[PathLike, Iterable[PathLike]], outdir: PathLike, *, to: str = "wfdb",
            client: Any = None, batch_size: int = 64, reference: bool = False,
            force: bool = False, deid: Optional[PathLike] = None, keep: Iterable[str] = (),
            deid_log: Optional[PathLike] = None) -> List[Dict[str, str]]:
    """Converts every record of ``paths`` (files, or folders searched for
    ``*.rec``) into ``outdir`` as ``to`` (wfdb, edf, csv, json, dicom or aecg) on the Dask
    cluster of ``client`` (a ``distributed.Client``; None starts a LocalCluster
    for the call).

    Returns the report of ``ecgplug convert``, one ``{"file", "status",
    "reason"}`` per file in input order, status ``converted``, ``up-to-date``
    or ``failed``; a file the walk could not reach, or whose outputs would
    replace an input or another file's outputs, is failed with why, as the
    tool reports it. A batch that fails as a whole (its worker could not run
    it) reports its files as failed with the reason; the other batches go on.

    ``deid`` (a key file every worker can read; only its name is sent) runs
    ``ecgplug convert --deid``: each record is de-identified before its outputs
    are written, every file is converted again, and the audit lines go, in
    file order, to ``deid_log`` (default ``OUTDIR/deid-log.jsonl``).
    """
    if to not in FORMATS:
        raise ValueError(f"to must be one of {', '.join(FORMATS)}, not {to!r}")
    if batch_size < 1:
        raise ValueError("batch_size must be at least 1")
    from distributed import Client, LocalCluster, as_completed

    kept = [str(item) for item in keep]
    key = None if deid is None else os.path.abspath(os.path.expanduser(os.fsdecode(os.fspath(deid))))
    if key is not None:
        _batch.verify_key(key, kept)
    outdir = os.path.abspath(os.fsdecode(outdir))
    jobs = _batch.convert_jobs([os.path.abspath(path) for path in as_path_list(paths)], outdir, to, reference)
    report: List[Dict[str, str]] = [{"file": job[0], "status": "failed", "reason": job[3] or
                                     "no report for this file"} for job in jobs]
    runnable = [number for number, job in enumerate(jobs) if not job[3]]
    batches = [runnable[start:start + batch_size] for start in range(0, len(runnable), batch_size)]
    own_client = client is None and bool(batches)
    if own_client:
        client = Client(LocalCluster(processes=True, threads_per_worker=1))
    try:
        futures = client.map(_convert_batch, [[jobs[number] for number in batch] for batch in batches], to=to,
                             reference=reference, force=force, deid=key, keep=kept,
                             pure=False) if batches else []
        batch_of = {future.key: batch for future, batch in zip(futures, batches)}
        for future in as_completed(futures):
            numbers = batch_of[future.key]
            try:
                for number, entry in zip(numbers, future.result()):
                    report[number] = entry
            except Exception as problem:  # the batch as a whole; its files are reported
                for number in numbers:
                    report[number] = {"file": jobs[number][0], "status": "failed", "reason": str(problem)}
    finally:
        if own_client:
            cluster = client.cluster
            client.close()
            cluster.close()
    _sweep_leftovers(outdir)
    if key is not None:
        audit = [entry.pop("audit", "") for entry in report]
        _batch.append_audit(os.path.join(outdir, "deid-log.jsonl") if deid_log is None else deid_log,
                            [line for line in audit if line])
    return report


def _read_batch(files: Sequence[Tuple[str, str]]) -> List[Dict[str, Any]]:
    """Runs on a worker: the store rows of the batch's files, (file, walk problem) each."""
    from .dataset import _one_record
    return [_one_record(file, problem) for file, problem in files]


def export(paths: Union[PathLike, Iterable[PathLike]], store: Any, *, client: Any = None,
           batch_size: int = 64) -> Dict[str, int]:
    """:func:`ecgplug.dataset.export` with the records decoded on the cluster of
    ``client`` (None: a LocalCluster for the call). Rows are appended in file
    order, ``batch_size`` records at a time, by this process alone; a file the
    walk could not reach is a failed row that says why, as in that export."""
    if batch_size < 1:
        raise ValueError("batch_size must be at least 1")
    from distributed import Client, LocalCluster

    from .dataset import _append, _not_yet_written, _open_store, _warn_damaged

    walked = [(os.path.abspath(file), problem) for file, problem in record_files(paths)]
    group = _open_store(store, batch_size)
    files, skipped = _not_yet_written(group, walked)
    own_client = client is None
    if own_client:
        client = Client(LocalCluster(processes=True, threads_per_worker=1))
    written = failed = damaged = 0
    try:
        futures = client.map(_read_batch, [files[start:start + batch_size]
                                           for start in range(0, len(files), batch_size)], pure=False)
        for future in futures:  # in order: each batch is appended when it and those before it are in
            rows = future.result()
            _append(group, rows)
            written += len(rows)
            failed += sum(1 for row in rows if not row["decoded"])
            damaged += sum(1 for row in rows if row["decoded"] and not row["checksum_ok"])
            future.release()
    finally:
        if own_client:
            cluster = client.cluster
            client.close()
            cluster.close()
    _warn_damaged(damaged)
    return {"records": written, "failed": failed, "skipped": skipped}
