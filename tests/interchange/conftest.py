"""Shared pieces of the interchange tests: the built tool, the records they
convert (the sample records and records encoded from real recordings), what the
tool's decode and info say about a record, and the independent programs that
check the outputs (dcmtk, dicom3tools, pydicom, xmllint, Orthanc)."""

import os
import shutil
import sys
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "support"))
from tool_readings import expected_beats, read_leads_csv, run_program, tool_decode, tool_info  # noqa: E402,F401  (shared with the other Python tests)

TOOL = os.environ.get("ECGPLUG_TOOL", "ecgplug")
SOURCE = Path(os.environ.get("ECGPLUG_SOURCE_DIR", Path(__file__).resolve().parents[2]))
# HL7's aECG schema, from the shared data beside the checkout (or where
# ECGPLUG_AECG_SCHEMA says).
AECG_SCHEMA = Path(os.environ.get("ECGPLUG_AECG_SCHEMA",
                                  SOURCE.parent / "shared" / "data" / "aecg" / "schema" / "schema" / "PORT_MT020001.xsd"))
LEAD_NAMES = ["I", "II", "III", "aVR", "aVL", "aVF", "V1", "V2", "V3", "V4", "V5", "V6"]
DERIVED_LEADS = {"III", "aVR", "aVL", "aVF"}


def records():
    found = sorted((SOURCE / "examples").glob("*.rec")) + sorted((SOURCE / "tests" / "fixtures" / "recordings").glob("*.rec"))
    assert len(found) >= 14, "the sample records and the encoded recordings are all there"
    return found


def record_id(path):
    return path.stem


def dated(record):
    return not record.stem.endswith("-undated")


def need_schema():
    """Without the schema the validation is a visible skip, never a silent pass."""
    if not AECG_SCHEMA.is_file():
        pytest.skip(f"the HL7 aECG schema is not at {AECG_SCHEMA} (set ECGPLUG_AECG_SCHEMA)")


def need(program):
    """A missing checker is a visible skip, never a silent pass."""
    if shutil.which(program) is None:
        pytest.skip(f"{program} is not installed (scripts/setup.sh installs it)")


def run(*arguments, check=True):
    return run_program(*arguments, check=check)


def run_tool(*arguments, check=True):
    return run(TOOL, *arguments, check=check)



def microvolts(record, reference=False):
    """Lead name -> the decode in microvolts, as `ecgplug decode` gives it."""
    return tool_decode(TOOL, record, reference=reference)


def info(record):
    return tool_info(TOOL, record)



@pytest.fixture(scope="session")
def converted(tmp_path_factory):
    """Every record converted once per format, into one folder per format."""
    made = {}

    def convert(form):
        if form not in made:
            out = tmp_path_factory.mktemp(form)
            run_tool("convert", *records(), "-o", out, "--to", form, "-j", "4", "-q")
            made[form] = out
        return made[form]

    return convert
