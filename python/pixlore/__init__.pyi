import os
from typing import Any, BinaryIO, Iterable, Iterator, Union

from _typeshed import ReadableBuffer

__version__: str

# A path, the bytes of a file (any bytes-like object but bytes, which is a
# path), or a binary file object.
Source = Union[str, bytes, os.PathLike[str], os.PathLike[bytes], ReadableBuffer, BinaryIO]

def check(
    source: Source,
    *,
    strict: bool = False,
    ignore: Union[str, Iterable[str]] = (),
    colors: bool = False,
    brief: bool = False,
) -> dict[str, Any]: ...
def check_many(
    sources: Iterable[Source],
    jobs: int | None = None,
    *,
    strict: bool = False,
    ignore: Union[str, Iterable[str]] = (),
    colors: bool = False,
    brief: bool = False,
) -> Iterator[dict[str, Any]]: ...
