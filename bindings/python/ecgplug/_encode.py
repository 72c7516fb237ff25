"""Making a record from a 12-lead signal with the record writer."""
from __future__ import annotations

import warnings
from typing import Any, Mapping, Optional, Union

import numpy as np

from . import _encoder
from ._errors import RecordError
from ._record import LEAD_NAMES, Record

#: The leads a record stores, in stream order; the four limb leads III, aVR,
#: aVL and aVF are derived by the decoder from I and II.
STORED_LEAD_NAMES = ("I", "II", "V1", "V2", "V3", "V4", "V5", "V6")
_STORED_COLUMNS = tuple(LEAD_NAMES.index(name) for name in STORED_LEAD_NAMES)
_SAMPLE_RATE = 500
_SAMPLES = 5000
_MICROVOLTS = {"uV": 1.0, "µV": 1.0, "mV": 1000.0, "V": 1e6}


class ClippingWarning(UserWarning):
    """Input samples beyond what a record holds (about +-40 mV) were clipped."""


def _stored_leads(signal: Any, fs: float, units: str) -> np.ndarray:
    try:
        array = np.asarray(signal, dtype=np.float64)
    except (TypeError, ValueError):
        raise RecordError("the signal must be an array of numbers") from None
    if array.ndim != 2 or array.shape[1] not in (12, 8):
        raise RecordError(f"the signal must be (samples, 12) in the order {', '.join(LEAD_NAMES)}, "
                          f"or (samples, 8) in the order {', '.join(STORED_LEAD_NAMES)}; got shape {array.shape}")
    if units not in _MICROVOLTS:
        raise RecordError(f"units must be 'uV', 'mV' or 'V', not {units!r}")
    if fs != _SAMPLE_RATE or array.shape[0] != _SAMPLES:
        raise RecordError(f"a record holds 10 s at {_SAMPLE_RATE} Hz: {_SAMPLES} samples at fs={_SAMPLE_RATE} "
                          f"(got {array.shape[0]} samples at fs={fs})")
    columns = _STORED_COLUMNS if array.shape[1] == 12 else tuple(range(8))
    names = LEAD_NAMES if array.shape[1] == 12 else STORED_LEAD_NAMES
    finite = np.isfinite(array)
    if not finite.all():
        row, column = (int(i) for i in np.argwhere(~finite)[0])
        raise RecordError(f"row {row}, column {column} ({names[column]}): {array[row, column]} is not a number "
                          "a record can hold")
    return np.ascontiguousarray(array[:, columns].T * _MICROVOLTS[units])


def encode(signal: Any, fs: float = 500, units: str = "uV", layout: str = "compact",
           fields: Optional[Mapping[Union[int, str], Any]] = None) -> Record:
    """Makes a record from a 12-lead signal and returns it (save it with :meth:`Record.save`).

    ``signal``: an array of (samples, 12) in the column order of
    :data:`ecgplug.LEAD_NAMES`, or (samples, 8) with I, II, V1 to V6; the
    record stores I, II and V1 to V6 and derives the limb leads. ``units``:
    ``"uV"``, ``"mV"`` or ``"V"``. ``layout``: ``"compact"`` or
    ``"extended"``. ``fields``: items to set, by name or code, as
    :meth:`Record.set` takes them. Samples beyond what a record holds are
    clipped with a :class:`ClippingWarning`. RecordError for a signal that
    cannot be encoded (wrong shape, nan or inf, other rates or lengths).
    """
    if layout not in ("compact", "extended"):
        raise RecordError(f"layout must be 'compact' or 'extended', not {layout!r}")
    leads = _stored_leads(signal, fs, units)
    try:
        encoded = _encoder.encode(leads, layout)
    except (RuntimeError, ValueError) as problem:
        raise RecordError(str(problem)) from None
    for name, clipped in zip(STORED_LEAD_NAMES, encoded.clipped_samples):
        if clipped:
            warnings.warn(f"{clipped} samples of lead {name} lie beyond what a record holds and were clipped",
                          ClippingWarning, stacklevel=2)
    record = Record(encoded.record)
    for key, value in (fields or {}).items():
        record.set(key, value)
    return record
