import os
import sys

import pytest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
sys.path.insert(0, os.path.join(ROOT, "emulator"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from orvo_emulator.harness import EmulatorProcess  # noqa: E402


@pytest.fixture()
def emulator():
    with EmulatorProcess() as emu:
        yield emu
