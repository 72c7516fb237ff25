"""A record's 12-lead page as the tool draws it (the same drawing code), shown
inline by Jupyter, and many records as one PDF; a record's essentials as HTML."""
from __future__ import annotations

import html
import os
from typing import Any, Dict, Iterable, List, Optional, Tuple, Union

from . import _plot
from ._errors import RecordError
from ._record import Record

_LAYOUTS = ("3x4", "6x2", "12x1")


def _name_of(record: Record) -> str:
    return os.path.basename(record.source) if record.source else ""


class Plot:
    """The printout of one record: an A4 landscape page of ECG paper, as
    ``ecgplug plot`` draws it. Jupyter shows it inline (``_repr_png_``,
    ``_repr_svg_``); :meth:`png`, :meth:`svg` and :meth:`pdf` give its bytes and
    :meth:`save` writes it by the file's extension."""

    def __init__(self, record: Record, layout: str = "3x4", gain: float = 10.0, speed: float = 25.0,
                 beats: bool = False, dpi: float = 100.0):
        """See :meth:`Record.plot`."""
        if layout not in _LAYOUTS:
            raise ValueError(f"layout is one of {', '.join(_LAYOUTS)}, not {layout!r}")
        self._data = record.to_bytes()
        self._name = _name_of(record)
        self._settings: Dict[str, Any] = {"layout": layout, "gain": float(gain), "speed": float(speed),
                                          "beats": bool(beats)}
        self.dpi = float(dpi)
        self._drawn: Dict[Tuple[str, float], bytes] = {}

    def _draw(self, format: str, dpi: float) -> bytes:
        key = (format, dpi)
        if key not in self._drawn:
            try:
                self._drawn[key] = _plot.render(self._data, self._name, format, dpi=dpi, **self._settings)
            except ValueError as problem:
                raise RecordError(str(problem)) from None
        return self._drawn[key]

    def png(self, dpi: Optional[float] = None) -> bytes:
        """The page as a PNG file's bytes, at ``dpi`` (the plot's own by default)."""
        return self._draw("png", self.dpi if dpi is None else float(dpi))

    def svg(self) -> str:
        """The page as an SVG document, sized in millimetres."""
        return self._draw("svg", 150.0).decode("utf-8")

    def pdf(self) -> bytes:
        """The page as a one-page PDF file's bytes."""
        return self._draw("pdf", 150.0)

    def save(self, path: Union[str, "os.PathLike[str]"]) -> None:
        """Writes the page to ``path`` as its extension says: .png, .svg or .pdf."""
        target = os.fspath(path)
        extension = os.path.splitext(target)[1].lower()
        if extension not in (".png", ".svg", ".pdf"):
            raise ValueError(f"{target}: name the file .png, .svg or .pdf")
        data = self.png() if extension == ".png" else self.pdf() if extension == ".pdf" else self.svg().encode("utf-8")
        with open(target, "wb") as file:
            file.write(data)

    def _repr_png_(self) -> bytes:
        return self.png()

    def _repr_svg_(self) -> str:
        return self.svg()

    def __repr__(self) -> str:
        return f"<ecgplug.Plot {self._settings['layout']} of {self._name or 'a record'}>"


def plot_pdf(records: Iterable[Record], path: Union[str, "os.PathLike[str]"], *, layout: str = "3x4",
             gain: float = 10.0, speed: float = 25.0, beats: bool = False) -> int:
    """Writes one PDF with a page per record, each as :meth:`Record.plot` draws
    it; returns the number of pages. RecordError naming the first record that
    does not draw (nothing is written then)."""
    if layout not in _LAYOUTS:
        raise ValueError(f"layout is one of {', '.join(_LAYOUTS)}, not {layout!r}")
    pages = []
    for record in records:
        if not isinstance(record, Record):
            raise TypeError(f"plot_pdf takes Records, not {type(record).__name__}")
        pages.append((record.to_bytes(), _name_of(record)))
    try:
        document = _plot.pdf(pages, layout, float(gain), float(speed), bool(beats))
    except ValueError as problem:
        raise RecordError(str(problem)) from None
    with open(os.fspath(path), "wb") as file:
        file.write(document)
    return len(pages)


def record_html(record: Record) -> str:
    """A small table of what a record is: for a notebook's output."""
    rows: List[Tuple[str, Any]] = [("source", record.source), ("layout", record.layout or "neither layout"),
            ("checksum", "ok" if record.checksum_ok else "differs")]
    if record.layout:
        for name in ("id", "name", "date"):
            rows.append((name, record[name] if name in record else None))
        try:
            beats = record.beats.positions
            rows.append(("beats", len(beats)))
            if len(beats) > 1:
                seconds = (beats[-1] - beats[0]) / record.fs / (len(beats) - 1)
                rows.append(("heart rate", f"{60 / seconds:.0f} /min"))
        except RecordError:
            pass
    cells = "".join(f"<tr><th style='text-align:left'>{html.escape(name)}</th><td>{html.escape(str(value))}</td></tr>"
                    for name, value in rows if value is not None)
    return f"<table><caption>ecgplug.Record</caption>{cells}</table>"
