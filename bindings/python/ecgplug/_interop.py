"""A record's leads as pandas, xarray and MNE objects, and those objects back
into the encoder's (signal, fs, units, leads). pandas, xarray and MNE are
optional: each is imported only when its conversion is asked for."""
from __future__ import annotations

import datetime
import functools
import importlib
import sys
from typing import Any, Dict, List, Optional, Sequence, Tuple, Union

import numpy as np

from ._errors import RecordError
from ._record import Record

_DEBIAN_PACKAGES = {"pandas": "python3-pandas", "xarray": "python3-xarray", "mne": "python3-mne"}
# Volts per unit, for the units pandas and xarray objects state.
_VOLTS = {"V": 1.0, "mV": 1e-3, "uV": 1e-6, "µV": 1e-6}


def _require(module: str) -> Any:
    """Imports an optional dependency, or says how to get it."""
    try:
        return importlib.import_module(module)
    except ImportError:
        raise ImportError(f"this conversion needs {module} (pip install {module}, or Debian's "
                          f"{_DEBIAN_PACKAGES[module]})") from None


def _item(record: Record, name: str) -> Any:
    """An item's value, None when the record's layout does not read it."""
    return record[name] if name in record else None


def _described(record: Record, units: str) -> Dict[str, Any]:
    """What every conversion states beside the samples."""
    date = _item(record, "date")
    return {"fs": record.fs, "units": units, "id": _item(record, "id"),
            "date": date.isoformat() if isinstance(date, datetime.datetime) else None, "source": record.source}


@functools.lru_cache(maxsize=4)
def _time_index(samples: int, fs: int) -> Any:
    """The time axis of a frame; pandas indexes are immutable, so frames share it."""
    pandas = _require("pandas")
    return pandas.TimedeltaIndex(np.arange(samples, dtype=np.int64) * (1_000_000_000 // fs), name="time")


def to_dataframe(record: Record, units: str = "mV", leads: Optional[Sequence[str]] = None) -> Any:
    """One column per lead, a TimedeltaIndex from the record's start."""
    pandas = _require("pandas")
    samples = record.signal(units, leads=leads)
    names = list(record.lead_names) if leads is None else list(leads)
    frame = pandas.DataFrame(samples, columns=names, index=_time_index(samples.shape[0], record.fs), copy=False)
    frame.attrs.update(_described(record, units))
    frame.attrs["units"] = {name: units for name in names}
    return frame


def to_xarray(record: Record, units: str = "mV", leads: Optional[Sequence[str]] = None) -> Any:
    """A DataArray of dims (lead, time): lead names, seconds from the record's start."""
    xarray = _require("xarray")
    samples = record.signal(units, leads=leads)
    names = list(record.lead_names) if leads is None else list(leads)
    seconds = np.arange(samples.shape[0]) / record.fs
    array = xarray.DataArray(samples.T, dims=("lead", "time"), name="ecg",
                             coords={"lead": names, "time": ("time", seconds, {"units": "s"})},
                             attrs=_described(record, units))
    return array


def to_mne(record: Record, leads: Optional[Sequence[str]] = None, verbose: Any = "error") -> Any:
    """An mne.io.RawArray in volts, channels of type ecg, beats as annotations."""
    mne = _require("mne")
    samples = record.signal("mV", leads=leads)
    names = list(record.lead_names) if leads is None else list(leads)
    info = mne.create_info(names, float(record.fs), ch_types="ecg", verbose=verbose)
    raw = mne.io.RawArray(samples.T * 1e-3, info, verbose=verbose)
    date = _item(record, "date")
    if isinstance(date, datetime.datetime):
        # The record states no time zone: its clock is taken as UTC.
        raw.set_meas_date(date.replace(tzinfo=datetime.timezone.utc))
    beats = record.beats
    if len(beats.positions):
        descriptions = ["beat" if kind == 0 else f"beat type {kind}" for kind in beats.types.tolist()]
        raw.set_annotations(mne.Annotations(beats.positions / record.fs, 0.0, descriptions))
    return raw


def _units_stated(stated: Any, given: str) -> str:
    """One unit for all leads from what an object states (a name or a {lead: name})."""
    if given != "auto" or stated is None:
        return given
    names = set(stated.values()) if isinstance(stated, dict) else {stated}
    if len(names) != 1 or next(iter(names)) not in _VOLTS:
        raise RecordError(f"the leads state units {sorted(map(str, names))}; give units='uV', 'mV' or 'V'")
    unit = next(iter(names))
    return "uV" if unit == "µV" else unit


def _rate_of_steps(seconds: np.ndarray, stated: Any) -> Optional[float]:
    """Samples per second from evenly spaced times, else the stated rate."""
    if len(seconds) < 2:
        return None if stated is None else float(stated)
    steps = np.diff(seconds)
    if not np.allclose(steps, steps[0], rtol=1e-6, atol=0) or steps[0] <= 0:
        raise RecordError("the time axis is not evenly spaced; resample it or give fs")
    return 1.0 / float(steps[0])


def signal_of(signal: Any, fs: Optional[float], units: str,
              leads: Optional[Sequence[str]]) -> Tuple[Any, float, str, Optional[Sequence[str]], Dict[Union[int, str], Any]]:
    """(samples of (time, lead), fs, units, lead names, fields) for a DataFrame,
    an xarray DataArray or an mne.io.Raw; anything else passes unchanged."""
    fields: Dict[Union[int, str], Any] = {}
    pandas = sys.modules.get("pandas")  # none of its objects without it
    if pandas is not None and isinstance(signal, pandas.DataFrame):
        index = signal.index
        if isinstance(index, pandas.TimedeltaIndex):
            seconds = index.total_seconds().to_numpy()
        elif index.dtype.kind in "fi" and not isinstance(index, pandas.RangeIndex):
            seconds = index.to_numpy(dtype=np.float64)
        else:
            seconds = np.zeros(0)
        rate = fs if fs is not None else _rate_of_steps(seconds, signal.attrs.get("fs"))
        names = leads if leads is not None else [str(column) for column in signal.columns]
        return (signal.to_numpy(dtype=np.float64), rate or 500.0, _units_stated(signal.attrs.get("units"), units),
                names, fields)
    xarray = sys.modules.get("xarray")  # none of its objects without it
    if xarray is not None and isinstance(signal, xarray.DataArray):
        if set(signal.dims) != {"lead", "time"}:
            raise RecordError(f"a DataArray of dims (lead, time) is encoded, not {signal.dims}")
        ordered = signal.transpose("time", "lead")
        seconds = ordered["time"].to_numpy().astype(np.float64) if "time" in ordered.coords else np.zeros(0)
        rate = fs if fs is not None else _rate_of_steps(seconds, signal.attrs.get("fs"))
        names = leads if leads is not None else [str(name) for name in ordered["lead"].to_numpy()]
        return (ordered.to_numpy().astype(np.float64), rate or 500.0,
                _units_stated(signal.attrs.get("units"), units), names, fields)
    mne = sys.modules.get("mne")  # none of its objects without it
    if mne is not None and isinstance(signal, mne.io.BaseRaw):
        picked: List[str] = list(leads) if leads is not None else list(signal.ch_names)
        data = signal.get_data(picks=picked)  # volts, as MNE holds them
        date = signal.info["meas_date"]
        if date is not None:
            fields["date"] = date.astimezone(datetime.timezone.utc).replace(tzinfo=None, second=0, microsecond=0)
        return data.T, float(signal.info["sfreq"]) if fs is None else fs, "V", picked, fields
    return signal, 500.0 if fs is None else fs, units, leads, fields
