"""Compressed 12-lead ECG records as numpy arrays, with their fields, edits and encoding.

>>> import ecgplug
>>> record = ecgplug.read("examples/HR06004-compact.rec")
>>> record.signal().shape          # 10 s at 500 Hz, 12 leads, microvolts
(5000, 12)

Everything a record holds comes from the ecgplug library through its two
exports (``efGetData``, ``efSetData``), the package being one more host of it.
"""
from ._version import __version__
from ._deid import deid, deid_bytes, verify_log
from ._encode import STORED_LEAD_NAMES, ClippingWarning, EncodingWarning, encode
from ._errors import ChecksumWarning, RecordError
from ._index import index
from ._plotting import Plot, plot_pdf
from ._items import Item, ItemForm, ItemTable
from ._record import (LEAD_NAMES, WAVEBLOCK_LEAD_NAMES, WAVEBLOCK_POSITION, Beats, Marks, Record, read, signals)

__all__ = ["read", "signals", "encode", "index", "plot_pdf", "Plot", "Record", "RecordError", "ChecksumWarning",
           "EncodingWarning", "ClippingWarning", "Beats",
           "Marks", "Item", "ItemForm", "ItemTable", "LEAD_NAMES", "WAVEBLOCK_LEAD_NAMES", "WAVEBLOCK_POSITION",
           "STORED_LEAD_NAMES", "deid", "deid_bytes", "verify_log"]
