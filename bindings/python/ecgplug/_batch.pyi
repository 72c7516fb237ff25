# Type stubs of the compiled batch module (the host layer's walk and conversion jobs).
import os
from typing import Iterable, List, Optional, Tuple, Union

_Path = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]
_Job = Tuple[str, str, str, str]

FORMATS: Tuple[str, ...]

def walk(paths: Union[_Path, Iterable[_Path]], every_file: bool = ...) -> List[Tuple[str, str]]: ...
def convert_jobs(paths: Union[_Path, Iterable[_Path]], outdir: _Path, to: str, reference: bool = ...,
                 every_file: bool = ..., report: Optional[_Path] = ...) -> List[_Job]: ...
def convert_job(job: _Job, to: str, reference: bool = ..., force: bool = ...) -> Tuple[str, str]: ...
def check_file(path: _Path, checksum: bool = ...) -> Tuple[bool, str, Optional[str]]: ...
