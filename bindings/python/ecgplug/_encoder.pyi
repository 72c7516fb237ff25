# Type stubs of the compiled encoder module.
from typing import List

import numpy as np
import numpy.typing as npt

STORED_LEADS: int
SAMPLES: int

class Encoded:
    @property
    def record(self) -> bytes: ...
    @property
    def warnings(self) -> List[str]: ...
    @property
    def clipped_samples(self) -> List[int]: ...
    @property
    def beat_count(self) -> int: ...
    @property
    def dominant_beats(self) -> int: ...
    @property
    def worst_error(self) -> float: ...
    @property
    def quality(self) -> int: ...

def encode(leads: npt.NDArray[np.float64], names: List[str], fs: float, units: str, start: float, layout: str,
           source: str, quality: int = ..., max_error: float = ..., effort: int = ...) -> Encoded: ...
