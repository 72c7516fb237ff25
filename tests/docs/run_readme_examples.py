#!/usr/bin/python3
"""Runs the README's C and Python examples as a reader would, so that they
cannot rot: the C one compiled against include/ and run on a sample record, the
Python one run as a script, each in a folder of its own with examples/ beside it.

    run_readme_examples.py REPOSITORY LIBRARY_FOLDER PYTHON_PACKAGE_FOLDER
"""
import os
import re
import subprocess
import sys
import tempfile
from pathlib import Path

BLOCK = re.compile(r"^```(\w+)\n(.*?)^```", re.MULTILINE | re.DOTALL)


def blocks(readme, language):
    """The README's fenced blocks of one language, in order."""
    return [body for kind, body in BLOCK.findall(readme) if kind == language]


def run(command, **options):
    done = subprocess.run(command, capture_output=True, text=True, timeout=300, **options)
    if done.returncode != 0:
        raise SystemExit(f"{' '.join(map(str, command))} exited {done.returncode}:\n{done.stdout}{done.stderr}")
    return done.stdout


def main():
    repository, library, package = (Path(argument).resolve() for argument in sys.argv[1:4])
    readme = (repository / "README.md").read_text()
    c_examples, python_examples = blocks(readme, "c"), blocks(readme, "python")
    if not c_examples or not python_examples:
        raise SystemExit("the README has no C or no Python example")
    with tempfile.TemporaryDirectory() as folder:
        work = Path(folder)
        (work / "examples").symlink_to(repository / "examples")
        (work / "example.c").write_text(c_examples[0])
        run(["cc", "-std=c11", "-Wall", "-Werror", f"-I{repository / 'include'}", "example.c", f"-L{library}",
             "-lecgplug", "-o", "example"], cwd=work)
        shown = run(["./example", "examples/HR06004-compact.rec"], cwd=work,
                    env={**os.environ, "LD_LIBRARY_PATH": str(library)})
        if "lead II starts at" not in shown:
            raise SystemExit(f"the C example printed {shown!r}")
        (work / "example.py").write_text(python_examples[0])
        shown = run([sys.executable, "example.py"], cwd=work, env={**os.environ, "PYTHONPATH": str(package)})
        if "ANONYMOUS" not in shown:
            raise SystemExit(f"the Python example printed {shown!r}")
    print("the README's C and Python examples ran")


if __name__ == "__main__":
    main()
