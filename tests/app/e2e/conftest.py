import os
import signal
import sys

import pytest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
sys.path.insert(0, os.path.join(ROOT, "emulator"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from orvo_emulator.harness import EmulatorProcess  # noqa: E402

# A case's time limit, from its emulator's start to its end; `@pytest.mark.limit(seconds)` gives another.
CASE_LIMIT = 200


class CaseTimeout(Exception):
    pass


def pytest_configure(config):
    config.addinivalue_line("markers", "limit(seconds): the case's time limit, emulator included")


@pytest.fixture(autouse=True)
def case_limit(request):
    """Fails a case that runs past its limit, wherever it waits, so the cases after it still run."""
    marker = request.node.get_closest_marker("limit")
    seconds = marker.args[0] if marker else CASE_LIMIT

    def expire(signum, frame):
        raise CaseTimeout("%s ran past its limit of %d s" % (request.node.nodeid, seconds))

    previous = signal.signal(signal.SIGALRM, expire)
    signal.setitimer(signal.ITIMER_REAL, seconds)
    yield
    signal.setitimer(signal.ITIMER_REAL, 0)
    signal.signal(signal.SIGALRM, previous)


@pytest.fixture()
def emulator():
    with EmulatorProcess() as emu:
        yield emu
