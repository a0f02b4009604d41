import os
from typing import Any, BinaryIO, Iterable, Iterator, Union

from _typeshed import ReadableBuffer

__version__: str

# A path, the bytes of a file (bytes or any other bytes-like object), or a
# binary file object.
Source = Union[str, os.PathLike[str], os.PathLike[bytes], ReadableBuffer, BinaryIO]

def check(
    source: Source,
    *,
    strict: bool = False,
    ignore: Union[str, Iterable[str]] = (),
    error: Union[str, Iterable[str]] = (),
    colors: bool = False,
    brief: bool = False,
    max_pixels: int | None = None,
    max_frames: int | None = None,
    max_bytes: int | None = None,
) -> dict[str, Any]: ...
def check_many(
    sources: Iterable[Source],
    jobs: int | None = None,
    *,
    strict: bool = False,
    ignore: Union[str, Iterable[str]] = (),
    error: Union[str, Iterable[str]] = (),
    colors: bool = False,
    brief: bool = False,
    max_pixels: int | None = None,
    max_frames: int | None = None,
    max_bytes: int | None = None,
) -> Iterator[dict[str, Any]]: ...
