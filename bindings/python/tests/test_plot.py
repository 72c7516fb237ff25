"""Record.plot draws the tool's page with the tool's code (byte for byte the
PNG `ecgplug plot` writes), shows in notebooks, and plot_pdf puts many
records in one PDF."""
import re
import xml.etree.ElementTree as ElementTree

import pytest

import ecgplug
from conftest import EXAMPLES

SAMPLE = EXAMPLES / "JS20007-compact.rec"


@pytest.mark.parametrize("layout, beats", [("3x4", False), ("6x2", True), ("12x1", False)])
def test_the_png_is_the_tools(tool, tmp_path, layout, beats):
    target = tmp_path / "tool.png"
    tool("plot", SAMPLE, "-o", target, "--layout", layout, "--dpi", "100", *(["--beats"] if beats else []))
    drawn = ecgplug.read(SAMPLE).plot(layout, beats=beats)
    assert drawn.png() == target.read_bytes()
    assert drawn._repr_png_() == drawn.png()


def test_svg_and_pdf_of_one_page(tmp_path):
    drawn = ecgplug.read(SAMPLE).plot()
    root = ElementTree.fromstring(drawn._repr_svg_())
    assert root.tag.endswith("svg") and root.get("width") == "297mm" and root.get("height") == "210mm"
    assert drawn.pdf().startswith(b"%PDF-")
    drawn.save(tmp_path / "page.svg")
    assert (tmp_path / "page.svg").read_text() == drawn.svg()
    with pytest.raises(ValueError, match=r"\.png, \.svg or \.pdf"):
        drawn.save(tmp_path / "page.gif")


def _pages(document):
    return len(re.findall(rb"/Type\s*/Page[^s]", document))


def test_plot_pdf_writes_a_page_per_record(tmp_path):
    records = [ecgplug.read(path) for path in sorted(EXAMPLES.glob("*-compact.rec"))]
    assert ecgplug.plot_pdf(records, tmp_path / "all.pdf", layout="6x2") == len(records)
    assert _pages((tmp_path / "all.pdf").read_bytes()) == len(records)
    assert _pages(records[0].plot().pdf()) == 1


def test_a_record_that_does_not_draw_is_named():
    data = bytearray(SAMPLE.read_bytes())
    broken = ecgplug.Record(bytes(data[:3000]), strict=False, source="cut.rec")
    with pytest.raises(ecgplug.RecordError, match="cut.rec: truncated record"):
        broken.plot().png()
    with pytest.raises(ecgplug.RecordError, match="cut.rec"):
        ecgplug.plot_pdf([ecgplug.read(SAMPLE), broken], "/nonexistent/never-written.pdf")
    with pytest.raises(ValueError, match="layout"):
        ecgplug.read(SAMPLE).plot("4x3")


def test_the_html_of_a_record_shows_its_essentials():
    page = ecgplug.read(SAMPLE)._repr_html_()
    for shown in ("JS20007", "Compact", "2021-03-26 15:15:00", "<th style='text-align:left'>beats</th><td>10</td>"):
        assert shown in page
