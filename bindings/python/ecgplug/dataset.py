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
- ``metadata/file``, ``metadata/layout``, ``metadata/checksum_ok``,
  ``metadata/decoded``, ``metadata/error``, ``metadata/fields`` (each record's
  fields as a JSON text, by item name).

With ``deid=KEYFILE`` each record is de-identified (as ``ecgplug deid``
does it, see :func:`ecgplug.deid`) before anything is taken from it: the
fields hold the pseudonym, the shifted dates and cleared texts, and
``metadata/file`` the file's name without its folder.

A record that cannot be read keeps its row: zeros, ``decoded`` false and the
reason in ``error``. So does a file the walk could not reach (a folder it may
not read, a dangling link: what ``ecgplug convert`` reports as failed), its
row's ``error`` saying why, so the store has one row per file of the walk. A
second export into the same store appends; a store whose arrays disagree (rows
of other shapes, or different numbers of rows) is refused, and an export
stopped half way leaves the rows it had.
"""
from __future__ import annotations

import datetime
import functools
import json
import os
from concurrent.futures import ThreadPoolExecutor
from typing import Any, Dict, Iterable, List, Optional, Tuple, Union

import numpy as np

from ._errors import RecordError
from ._paths import PathLike, record_files
from ._deid import deid_bytes
from ._record import LEAD_NAMES, read

RHYTHM_SHAPE = (5000, 12)
REFERENCE_SHAPE = (600, 12)
RHYTHM_MICROVOLTS_PER_UNIT = 1.25
REFERENCE_MICROVOLTS_PER_UNIT = 2.5
_TEXT_COLUMNS = ("file", "layout", "error", "fields")
_FLAG_COLUMNS = ("checksum_ok", "decoded")


def _json_value(value: Any) -> Any:
    if isinstance(value, (bytes, bytearray)):
        return list(value)
    if isinstance(value, (datetime.date, datetime.datetime)):
        return value.isoformat()
    if isinstance(value, np.generic):
        return value.item()
    raise TypeError(f"no JSON form for {type(value).__name__}")


def _one_record(path: str, problem: str = "", deid: Optional[PathLike] = None,
                keep: Tuple[str, ...] = ()) -> Dict[str, Any]:
    """The row of one file the walk met; ``problem`` is why the walk did not reach it.
    With ``deid`` (a key file) the record is de-identified first."""
    row: Dict[str, Any] = {"file": path if deid is None else os.path.basename(path), "layout": "", "error": "", "fields": "{}", "checksum_ok": False,
                           "decoded": False, "signal": np.zeros(RHYTHM_SHAPE, np.int16),
                           "reference": np.zeros(REFERENCE_SHAPE, np.int16),
                           "beat_samples": np.zeros(0, np.int32), "beat_types": np.zeros(0, np.uint8)}
    if problem:
        row["error"] = f"{path}: {problem}"
        return row
    try:
        record = read(path) if deid is None else read(deid_bytes(path, key=deid, keep=keep))
        row["layout"] = record.layout or ""
        row["checksum_ok"] = bool(record.checksum_ok)
        row["signal"] = record.signal("raw")
        row["reference"] = record.reference_beats("raw")
        beats = record.beats
        row["beat_samples"] = beats.positions.astype(np.int32)
        row["beat_types"] = beats.types.astype(np.uint8)
        row["fields"] = json.dumps(record.fields, default=_json_value, ensure_ascii=False)
        row["decoded"] = True
    except (RecordError, OSError) as failure:
        row["error"] = str(failure) or type(failure).__name__
    except ValueError as failure:  # refused for de-identification
        if deid is None:
            raise
        row["error"] = str(failure)
    return row


def _open_store(store: Union[PathLike, Any], chunk_records: int):
    import numcodecs
    import zarr

    if isinstance(store, (str, os.PathLike)) and os.path.exists(store) and not os.path.isdir(store):
        raise RecordError(f"{os.fspath(store)}: a file, not a zarr store (a folder) to append to")
    group = zarr.open_group(os.fspath(store) if isinstance(store, (str, os.PathLike)) else store, mode="a")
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
    _check_store(group, store)
    return group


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
    ``{"records": rows written, "failed": rows whose record could not be read}``;
    a file the walk could not reach is a failed row. ``deid`` (a key file) and
    ``keep`` de-identify each record first, as :func:`ecgplug.deid` does.
    """
    if deid is not None:
        # Refuse a bad key before the store is touched, not once per row.
        from ._batch import verify_key
        verify_key(os.path.expanduser(os.fsdecode(os.fspath(deid))), [str(item) for item in keep])
    row_of = functools.partial(_row_of, deid=deid, keep=tuple(str(item) for item in keep))
    files = record_files(paths)
    group = _open_store(store, chunk_records)
    written = failed = 0
    with ThreadPoolExecutor(max_workers=threads or os.cpu_count() or 1) as pool:
        for start in range(0, len(files), chunk_records):
            rows = list(pool.map(row_of, files[start:start + chunk_records]))
            _append(group, rows)
            written += len(rows)
            failed += sum(1 for row in rows if not row["decoded"])
    return {"records": written, "failed": failed}
