"""The staged package installs into a virtual environment made with
--system-site-packages, offline, and works from there."""
import os
import pathlib
import subprocess
import sys

import pytest

import ecgplug
from conftest import EXAMPLES


def test_install_into_a_venv_offline(tmp_path):
    stage = pathlib.Path(ecgplug.__file__).resolve().parents[1]
    if not (stage / "pyproject.toml").exists():
        pytest.skip("ecgplug is not imported from the build's staged tree")
    venv = tmp_path / "venv"
    subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", str(venv)], check=True)
    python = venv / "bin" / "python"
    work = tmp_path / "work"  # a copy of the tree: pip writes its build files beside the sources
    subprocess.run(["cp", "-r", str(stage), str(work)], check=True)
    environment = {key: value for key, value in os.environ.items() if key != "PYTHONPATH"}
    subprocess.run([str(python), "-m", "pip", "install", "--quiet", "--no-build-isolation", "--no-index",
                    str(work)], check=True, env=environment, cwd=tmp_path)
    shown = subprocess.run([str(python), "-c", "import ecgplug, sys; "
                            "print(ecgplug.__file__); print(ecgplug.read(sys.argv[1]).signal().shape)",
                            str(EXAMPLES / "HR06004-compact.rec")],
                           check=True, env=environment, cwd=tmp_path, capture_output=True, text=True).stdout
    where, shape = shown.splitlines()
    assert where.startswith(str(venv)) and shape == "(5000, 12)"
