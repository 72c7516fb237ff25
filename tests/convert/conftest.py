"""Shared pieces of the converter tests: the built tool, the sample records, and
what the tool's decode and info say about a record, to compare outputs with."""

import os
import subprocess
import sys
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "support"))
from tool_readings import expected_beats, read_leads_csv, run_program, tool_decode, tool_info  # noqa: E402,F401  (shared with the other Python tests)

TOOL = os.environ.get("ECGPLUG_TOOL", "ecgplug")
SOURCE = Path(os.environ.get("ECGPLUG_SOURCE_DIR", Path(__file__).resolve().parents[2]))
EXAMPLES = SOURCE / "examples"
RHYTHM_MICROVOLTS_PER_UNIT = 1.25


def run_tool(*arguments, check=True):
    return run_program(TOOL, *arguments, check=check)


def example_records():
    return sorted(EXAMPLES.glob("*.rec"))



def decoded(record, raw=True, reference=False):
    return tool_decode(TOOL, record, raw, reference)


def info(record):
    return tool_info(TOOL, record)



@pytest.fixture(scope="session")
def converted(tmp_path_factory):
    """The sample records converted once per format, by folder."""
    made = {}

    def convert(form, *extra):
        key = (form, *extra)
        if key not in made:
            out = tmp_path_factory.mktemp(form)
            run_tool("convert", EXAMPLES, "-o", out, "--to", form, "-j", "2", *extra)
            made[key] = out
        return made[key]

    return convert


@pytest.fixture(scope="session")
def extreme(tmp_path_factory):
    """The files of a record content no sample record has (see extreme_record.cpp)."""
    program = os.environ.get("ECGPLUG_EXTREME_RECORD")
    if not program:
        pytest.skip("ECGPLUG_EXTREME_RECORD is not set (ctest sets it)")
    folder = tmp_path_factory.mktemp("extreme")
    subprocess.run([program, folder], check=True)
    return folder
