"""Many records as one array store, the shape machine learning takes.

>>> import ecgplug.dataset
>>> ecgplug.dataset.export(["examples"], "ecg.zarr")
>>> import zarr
>>> store = zarr.open_group("ecg.zarr", mode="r")
>>> store["signals"].shape          # records x samples x leads, int16 decoded units
(10, 5000, 12)

The store (zarr, Debian's python3-zarr) holds, one row per record in file order:

- ``signals``: int16, records x 5000 x 12, leads I, II, III, aVR, aVL, aVF,
  V1 to V6; attribute ``microvolts_per_unit`` (1.25), ``sample_rate``, ``lead_names``.
- ``reference_beats``: int16, records x 600 x 12, ``microvolts_per_unit`` 2.5.
- ``beats/record``, ``beats/sample``, ``beats/type``: one row per beat, the
  record's row, the beat's sample and its type bits (item 3718).
- ``metadata/file`` (the path as walked; a byte of a name that is no UTF-8
  written ``\\xNN``), ``metadata/layout``, ``metadata/checksum_ok``,
  ``metadata/decoded``, ``metadata/error``, ``metadata/fields`` (each record's
  fields as a JSON text, by item name), ``metadata/sha256`` (the SHA-256 of the
  file's bytes as decoded, hex; empty for a file that could not be read).

With ``deid=KEYFILE`` each record is de-identified (as ``ecgplug deid``
does it, see :func:`ecgplug.deid`) before anything is taken from it: the
fields hold the pseudonym, the shifted dates and cleared texts, and
``metadata/file`` the file's name without its folder.

A record that cannot be read keeps its row: zeros, ``decoded`` false and the
reason in ``error``. So does a file the walk could not reach (a folder it may
not read, a dangling link: what ``ecgplug convert`` reports as failed), its
row's ``error`` saying why, so the store has one row per file of the walk. A
damaged record (its stored checksum disagrees with its bytes) is decoded all
the same, ``checksum_ok`` false, and the export warns once how many there were
(:class:`ecgplug.ChecksumWarning`).

A second export into the same store appends the files it does not hold yet: a
file whose path and content (SHA-256) a row already holds is skipped, so an
export run again writes no row twice, and one stopped half way (an interrupt,
a full disk) goes on where it stopped; a file changed since gets a row of its
own. A store whose arrays disagree (rows of other shapes, or different numbers
of rows) is refused, and an export stopped half way leaves the rows it had.
"""
from __future__ import annotations

import datetime
import functools
import hashlib
import json
import os
import warnings
from concurrent.futures import ThreadPoolExecutor
from typing import Any, Dict, Iterable, List, Optional, Tuple, Union

import numpy as np

from . import _host
from ._errors import ChecksumWarning, RecordError
from ._paths import PathLike, record_files
from ._deid import deid_bytes
from ._record import LEAD_NAMES, Record, read

RHYTHM_SHAPE = (5000, 12)
REFERENCE_SHAPE = (600, 12)
RHYTHM_MICROVOLTS_PER_UNIT = 1.25
REFERENCE_MICROVOLTS_PER_UNIT = 2.5
_TEXT_COLUMNS = ("file", "layout", "error", "fields", "sha256")
_FLAG_COLUMNS = ("checksum_ok", "decoded")


def _json_value(value: Any) -> Any:
    if isinstance(value, (bytes, bytearray)):
        return list(value)
    if isinstance(value, (datetime.date, datetime.datetime)):
        return value.isoformat()
    if isinstance(value, np.generic):
        return value.item()
    raise TypeError(f"no JSON form for {type(value).__name__}")


def stored_name(path: str) -> str:
    """A path as the store's text holds it: as it is, but a byte that is no UTF-8 as ``\\xNN``."""
    return os.fsencode(path).decode("utf-8", "backslashreplace")


def content_digest(path: Any) -> str:
    """The SHA-256 (hex) of a file's bytes, as far as a record file goes; "" when it cannot be read."""
    try:
        with open(path, "rb") as file:
            return hashlib.sha256(file.read(_host.LARGEST_RECORD + 1)).hexdigest()
    except (OSError, ValueError):
        return ""


def _row_name(path: str, deid: Optional[PathLike]) -> str:
    return stored_name(path if deid is None else os.path.basename(path))


def _deidentified(path: str, deid: PathLike, keep: Tuple[str, ...]) -> bytes:
    """The record of `path` as de-identified (the same bytes every time for one key)."""
    return deid_bytes(path, key=deid, keep=keep)


def _row_digest(path: str, deid: Optional[PathLike], keep: Tuple[str, ...]) -> str:
    if deid is None:
        return content_digest(path)
    try:
        return hashlib.sha256(_deidentified(path, deid, keep)).hexdigest()
    except (RecordError, OSError, ValueError):
        return ""


def _read_unwarned(path: str) -> Record:
    """The record of `path` as :func:`ecgplug.read` gives it, its damage noted
    in the row (and counted for the export's one warning) instead of warned
    from a worker thread."""
    encoded = os.fsencode(path)
    try:
        opened = _host.open_file(encoded)
    except ValueError as problem:
        raise RecordError(f"{path}: {problem}") from None
    record = Record.__new__(Record)
    record._open(opened, True, path, None, 2, warn=False)
    return record


def _one_record(path: str, problem: str = "", deid: Optional[PathLike] = None,
                keep: Tuple[str, ...] = ()) -> Dict[str, Any]:
    """The row of one file the walk met; ``problem`` is why the walk did not reach it.
    With ``deid`` (a key file) the record is de-identified first, and the row
    names the file by its name alone (a folder's name may name the patient)."""
    row: Dict[str, Any] = {"file": _row_name(path, deid), "layout": "", "error": "", "fields": "{}", "sha256": "", "checksum_ok": False,
                           "decoded": False, "signal": np.zeros(RHYTHM_SHAPE, np.int16),
                           "reference": np.zeros(REFERENCE_SHAPE, np.int16),
                           "beat_samples": np.zeros(0, np.int32), "beat_types": np.zeros(0, np.uint8)}
    if problem:
        row["error"] = stored_name(f"{path}: {problem}")
        return row
    try:
        if deid is None:
            try:
                record = _read_unwarned(path)
            except RecordError:
                row["sha256"] = content_digest(path)
                raise
        else:
            record = read(_deidentified(path, deid, keep))
        # The bytes this row decoded (under de-identification, the de-identified ones).
        row["sha256"] = hashlib.sha256(record._host.original()).hexdigest()
        row["layout"] = record.layout or ""
        row["checksum_ok"] = bool(record.checksum_ok)
        row["signal"] = record.signal("raw", checksum=False)
        row["reference"] = record.reference_beats("raw", checksum=False)
        beats = record.beats
        row["beat_samples"] = beats.positions.astype(np.int32)
        row["beat_types"] = beats.types.astype(np.uint8)
        row["fields"] = json.dumps(record.fields, default=_json_value, ensure_ascii=False)
        row["decoded"] = True
    except (RecordError, OSError) as failure:
        row["error"] = stored_name(str(failure)) or type(failure).__name__
    except ValueError as failure:  # refused for de-identification
        if deid is None:
            raise
        row["error"] = stored_name(str(failure))
    return row


def _open_store(store: Union[PathLike, Any], chunk_records: int):
    import numcodecs
    import zarr

    if isinstance(store, (str, bytes, os.PathLike)):
        store = os.fsdecode(store)
        if os.path.exists(store) and not os.path.isdir(store):
            raise RecordError(f"{store}: a file, not a zarr store (a folder) to append to")
    group = zarr.open_group(store, mode="a")
    if "signals" not in group:
        signals = group.zeros("signals", shape=(0, *RHYTHM_SHAPE), chunks=(chunk_records, *RHYTHM_SHAPE),
                              dtype="i2")
        signals.attrs.update({"microvolts_per_unit": RHYTHM_MICROVOLTS_PER_UNIT, "sample_rate": 500,
                              "lead_names": list(LEAD_NAMES)})
        reference = group.zeros("reference_beats", shape=(0, *REFERENCE_SHAPE),
                                chunks=(chunk_records, *REFERENCE_SHAPE), dtype="i2")
        reference.attrs.update({"microvolts_per_unit": REFERENCE_MICROVOLTS_PER_UNIT, "sample_rate": 500,
                                "lead_names": list(LEAD_NAMES)})
        for name, dtype in (("record", "i8"), ("sample", "i4"), ("type", "u1")):
            group.zeros(f"beats/{name}", shape=(0,), chunks=(4096,), dtype=dtype)
        for name in _TEXT_COLUMNS:
            group.empty(f"metadata/{name}", shape=(0,), chunks=(4096,), dtype=object,
                        object_codec=numcodecs.VLenUTF8())
        for name in _FLAG_COLUMNS:
            group.zeros(f"metadata/{name}", shape=(0,), chunks=(4096,), dtype=bool)
    elif "metadata/sha256" not in group and "metadata/file" in group:
        # A store made before rows noted their content: its rows match no file.
        digests = group.empty("metadata/sha256", shape=(group["metadata/file"].shape[0],), chunks=(4096,),
                              dtype=object, object_codec=numcodecs.VLenUTF8())
        digests[:] = ""
    _check_store(group, store)
    return group


def _not_yet_written(group, files: List[Tuple[str, str]], deid: Optional[PathLike] = None,
                     keep: Tuple[str, ...] = ()) -> Tuple[List[Tuple[str, str]], int]:
    """The files of the walk whose path and content no row of the store holds
    yet (each once), and how many were skipped. Under de-identification the
    content is the de-identified record's, as its row holds it."""
    held = set(zip(group["metadata/file"][:], group["metadata/sha256"][:]))
    pending = []
    for path, problem in files:
        key = (_row_name(path, deid), "" if problem else _row_digest(path, deid, keep))
        if key not in held:
            held.add(key)
            pending.append((path, problem))
    return pending, len(files) - len(pending)


def _warn_damaged(damaged: int) -> None:
    if damaged:
        warnings.warn(f"{damaged} record(s) of this export are damaged (their stored checksum disagrees with their "
                      "bytes): rows with metadata/checksum_ok false", ChecksumWarning, stacklevel=3)


_ROW_ARRAYS: Dict[str, Tuple[int, ...]] = {"signals": RHYTHM_SHAPE, "reference_beats": REFERENCE_SHAPE,
               **{f"metadata/{name}": () for name in _TEXT_COLUMNS + _FLAG_COLUMNS}}
_BEAT_ARRAYS = ("beats/record", "beats/sample", "beats/type")


def _check_store(group, store: Any) -> None:
    """Refuses a store this export did not make, or whose rows disagree (an
    append that stopped half way in another program): appending to it would
    give rows whose signal and metadata belong to different records."""
    def refuse(reason: str) -> None:
        raise RecordError(f"{store}: not an ecgplug.dataset store to append to: {reason}")

    rows = {}
    for name, shape in (*_ROW_ARRAYS.items(), *((name, ()) for name in _BEAT_ARRAYS)):
        if name not in group:
            refuse(f"{name} is missing")
        if tuple(group[name].shape[1:]) != shape:
            refuse(f"{name} holds rows of shape {tuple(group[name].shape[1:])}, not {shape}")
        rows[name] = group[name].shape[0]
    if len({rows[name] for name in _ROW_ARRAYS}) != 1:
        refuse("its arrays hold different numbers of records (" +
               ", ".join(f"{name} {rows[name]}" for name in _ROW_ARRAYS) + ")")
    if len({rows[name] for name in _BEAT_ARRAYS}) != 1:
        refuse("its beat arrays hold different numbers of beats (" +
               ", ".join(f"{name} {rows[name]}" for name in _BEAT_ARRAYS) + ")")


def _append(group, rows: List[Dict[str, Any]]) -> None:
    """Appends rows to every array, or, when stopped half way (an interrupt, a
    full disk), cuts every array back to where it was, so rows stay aligned."""
    lengths = {name: group[name].shape[0] for name in (*_ROW_ARRAYS, *_BEAT_ARRAYS)}
    try:
        _append_rows(group, rows)
    except BaseException:
        for name, length in lengths.items():
            if group[name].shape[0] != length:
                group[name].resize(length, *group[name].shape[1:])
        raise


def _append_rows(group, rows: List[Dict[str, Any]]) -> None:
    first = group["signals"].shape[0]
    group["signals"].append(np.stack([row["signal"] for row in rows]))
    group["reference_beats"].append(np.stack([row["reference"] for row in rows]))
    counts = [len(row["beat_samples"]) for row in rows]
    if sum(counts):
        group["beats/record"].append(np.repeat(np.arange(first, first + len(rows)), counts))
        group["beats/sample"].append(np.concatenate([row["beat_samples"] for row in rows]))
        group["beats/type"].append(np.concatenate([row["beat_types"] for row in rows]))
    for name in _TEXT_COLUMNS:
        column = np.empty(len(rows), dtype=object)
        column[:] = [row[name] for row in rows]
        group[f"metadata/{name}"].append(column)
    for name in _FLAG_COLUMNS:
        group[f"metadata/{name}"].append(np.array([row[name] for row in rows], dtype=bool))


def _row_of(walked: Tuple[str, str], deid: Optional[PathLike] = None, keep: Tuple[str, ...] = ()) -> Dict[str, Any]:
    return _one_record(*walked, deid=deid, keep=keep)


def export(paths: Union[PathLike, Iterable[PathLike]], store: Union[PathLike, Any], *, chunk_records: int = 64,
           threads: Optional[int] = None, deid: Optional[PathLike] = None,
           keep: Iterable[str] = ()) -> Dict[str, int]:
    """Appends the records of ``paths`` (files, or folders searched for ``*.rec``)
    to the zarr store ``store`` (a path, made when missing, or a zarr store).

    Records decode on ``threads`` threads (default: one per core) and are
    written ``chunk_records`` at a time, one chunk of rows per write. Returns
    ``{"records": rows written, "failed": rows whose record could not be read,
    "skipped": files the store held already}``; a file the walk could not
    reach is a failed row. ``deid`` (a key file) and ``keep`` de-identify each
    record first, as :func:`ecgplug.deid` does.
    """
    kept = tuple(str(item) for item in keep)
    if deid is not None:
        # Refuse a bad key before the store is touched, not once per row.
        from ._batch import verify_key
        verify_key(os.path.expanduser(os.fsdecode(os.fspath(deid))), list(kept))
    row_of = functools.partial(_row_of, deid=deid, keep=kept)
    walked = record_files(paths)  # first: a path it refuses leaves no store behind
    group = _open_store(store, chunk_records)
    files, skipped = _not_yet_written(group, walked, deid, kept)
    written = failed = damaged = 0
    with ThreadPoolExecutor(max_workers=threads or os.cpu_count() or 1) as pool:
        for start in range(0, len(files), chunk_records):
            rows = list(pool.map(row_of, files[start:start + chunk_records]))
            _append(group, rows)
            written += len(rows)
            failed += sum(1 for row in rows if not row["decoded"])
            damaged += sum(1 for row in rows if row["decoded"] and not row["checksum_ok"])
    _warn_damaged(damaged)
    return {"records": written, "failed": failed, "skipped": skipped}
