"""Shared fixtures: the sample records, the ecgplug tool, a record's bytes."""
import os
import pathlib
import shutil
import subprocess

import pytest

import ecgplug

REPOSITORY = pathlib.Path(__file__).resolve().parents[3]
EXAMPLES = REPOSITORY / "examples"
SAMPLE_RECORDS = sorted(EXAMPLES.glob("*.rec"))
assert SAMPLE_RECORDS, "the sample records are missing from examples/"


def tool_path():
    """The ecgplug tool the package is compared with: $ECGPLUG_TOOL or the default build."""
    path = os.environ.get("ECGPLUG_TOOL") or str(REPOSITORY / "build" / "linux" / "bin" / "ecgplug")
    return path if os.access(path, os.X_OK) else None


@pytest.fixture(scope="session")
def tool():
    """Runs the ecgplug tool; a visible skip when it is not built."""
    path = tool_path()
    if path is None:
        pytest.skip("the ecgplug tool is not built (set ECGPLUG_TOOL)")

    def run(*arguments, check=True):
        return subprocess.run([path, *map(str, arguments)], capture_output=True, text=True, check=check)

    return run


@pytest.fixture(params=SAMPLE_RECORDS, ids=lambda path: path.name)
def sample_path(request):
    return request.param


@pytest.fixture
def compact_bytes():
    return (EXAMPLES / "HR06004-compact.rec").read_bytes()


@pytest.fixture
def extended_bytes():
    return (EXAMPLES / "HR06004-extended.rec").read_bytes()


@pytest.fixture
def record_copy(tmp_path):
    """A sample record copied to a temporary folder, to be edited and saved."""
    def copy(name="HR06004-compact.rec"):
        target = tmp_path / name
        shutil.copyfile(EXAMPLES / name, target)
        return target
    return copy


def frame_number(data, offset):
    return data[offset] << 8 | data[offset + 1]


def with_checksum(data):
    """The bytes with offsets 20-21 holding the low 16 bits of the sum of bytes 22 to totalLength - 1."""
    data = bytearray(data)
    total = frame_number(data, 0)
    value = sum(data[22:total]) & 0xFFFF
    data[20:22] = bytes([value >> 8, value & 0xFF])
    return bytes(data)


__all__ = ["ecgplug", "EXAMPLES", "SAMPLE_RECORDS", "frame_number", "with_checksum"]
