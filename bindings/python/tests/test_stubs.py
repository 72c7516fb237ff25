"""The type stubs (*.pyi) agree with the modules as they run: mypy's stubtest
over the package under test, with the allowlist of what no stub can fix."""
import os
import pathlib
import subprocess
import sys

import pytest

import ecgplug

HERE = pathlib.Path(__file__).resolve().parent


def test_the_stubs_match_the_modules(tmp_path):
    pytest.importorskip("mypy.stubtest", reason="mypy is not installed (Debian python3-mypy)")
    package_root = pathlib.Path(ecgplug.__file__).resolve().parents[1]
    environment = dict(os.environ, PYTHONPATH=str(package_root), MYPY_CACHE_DIR=str(tmp_path / "cache"))
    checked = subprocess.run([sys.executable, "-m", "mypy.stubtest", "--concise",
                              "--mypy-config-file", str(HERE.parent / "pyproject.toml"),
                              "--allowlist", str(HERE / "stubtest_allowlist.txt"), "ecgplug"],
                             env=environment, cwd=tmp_path, capture_output=True, text=True)
    assert checked.returncode == 0, checked.stdout + checked.stderr
