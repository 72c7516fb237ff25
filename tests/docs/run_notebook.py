#!/usr/bin/python3
"""Runs a notebook of docs/notebooks on a real Jupyter kernel (nbclient,
ipykernel's python3) from its own folder, as a reader runs it, and checks
that every cell ran and that the plot showed inline and the record's table.

    run_notebook.py NOTEBOOK
"""
import os
import sys
from pathlib import Path

import nbclient
import nbformat


def main():
    path = Path(sys.argv[1])
    # The kernel starts in the notebook's folder: the package's place must not depend on ours.
    os.environ["PYTHONPATH"] = os.pathsep.join(
        str(Path(entry).resolve()) for entry in os.environ.get("PYTHONPATH", "").split(os.pathsep) if entry)
    os.environ["PYDEVD_DISABLE_FILE_VALIDATION"] = "1"  # ipykernel's debugger note on frozen modules
    notebook = nbformat.read(path, as_version=4)
    client = nbclient.NotebookClient(notebook, timeout=120, kernel_name="python3",
                                     resources={"metadata": {"path": str(path.parent)}})
    client.execute()  # raises CellExecutionError naming the cell that failed
    shown = [set(output.get("data", {})) for cell in notebook.cells if cell.cell_type == "code"
             for output in cell.outputs]
    errors = [output for cell in notebook.cells if cell.cell_type == "code" for output in cell.outputs
              if output.get("output_type") == "error"]
    problems = []
    if errors:
        problems.append(f"{len(errors)} cells failed")
    if not any("image/png" in kinds for kinds in shown):
        problems.append("no cell showed a PNG (record.plot())")
    if not any("text/html" in kinds and "ecgplug.Record" in "".join(
            output.get("data", {}).get("text/html", "")) for cell in notebook.cells if cell.cell_type == "code"
            for output in cell.outputs for kinds in [set(output.get("data", {}))]):
        problems.append("no cell showed a record's table")
    ran = sum(1 for cell in notebook.cells if cell.cell_type == "code")
    if problems:
        print(f"{path.name}: " + "; ".join(problems))
        return 1
    print(f"{path.name}: {ran} cells ran, the plot and the record shown inline")
    return 0


if __name__ == "__main__":
    sys.exit(main())
