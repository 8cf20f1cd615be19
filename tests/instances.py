"""The published test instances the suite solves, kept in tests/data (the larger ones gzipped)."""
import pathlib

DATA = pathlib.Path(__file__).resolve().parent / "data"


def instance_path(name):
    """Path of instance `name` in tests/data, plain or gzipped; a missing one fails the test, since
    the instances belong to the checkout."""
    for candidate in (DATA / f"{name}.mps", DATA / f"{name}.mps.gz"):
        if candidate.is_file():
            return str(candidate)
    raise FileNotFoundError(f"{name}.mps is missing from {DATA}")
