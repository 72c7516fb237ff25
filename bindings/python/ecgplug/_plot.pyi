# Type stubs of the compiled plot module (the tool's printout).
from typing import List, Tuple

def render(data: bytes, name: str, format: str, layout: str = ..., gain: float = ..., speed: float = ...,
           beats: bool = ..., dpi: float = ...) -> bytes: ...
def pdf(records: List[Tuple[bytes, str]], layout: str = ..., gain: float = ..., speed: float = ...,
        beats: bool = ...) -> bytes: ...
