import os
import subprocess
import sys
import textwrap

import pytest

import zelvo


def run_python(code, env=None):
    """Runs `code` in a fresh interpreter and returns the finished process."""
    full_env = dict(os.environ)
    if env:
        full_env.update(env)
    return subprocess.run(
        [sys.executable, "-c", textwrap.dedent(code)],
        capture_output=True,
        text=True,
        env=full_env,
        timeout=300,
    )


@pytest.fixture
def prob():
    p = zelvo.problem()
    yield p
    try:
        p.__exit__(None, None, None)
    except zelvo.InterfaceError:
        pass
