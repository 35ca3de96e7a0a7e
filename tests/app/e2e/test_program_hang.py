import os
import shutil
import subprocess
import sys

import pytest

import program

# A driver whose first step never returns: the program's user-interface thread is stuck for good.
STUCK = r"""
        run([
            function () { for (;;) {} },
        ])"""


def programs_of(emulator):
    """The processes that still talk to this emulator's service."""
    return program.processes_marked(("ORVO_API_HOST=" + emulator.addresses["apiHttp"]).encode())


def test_a_stuck_program_is_ended_and_named_with_its_step_and_stacks(emulator):
    with pytest.raises(AssertionError) as failure:
        program.run(emulator, STUCK, timeout=60)
    message = str(failure.value)
    assert message.startswith("the program did not finish within 60 s: it waited on driver step 0 of 1: function () { for (;;) {} }"), \
        "the failure says neither the limit nor the step: " + message[:2000]
    if shutil.which("gdb"):
        assert "Thread 1" in message, "the failure holds no thread stacks: " + message[:4000]
    assert programs_of(emulator) == [], "processes of the ended program are left: %s" % programs_of(emulator)


# The first program switches to English and restarts; the restarted one, which shares the
# first one's output, is stuck for good.
STUCK_AFTER_RESTART = r"""
        run(TranslateHelper.current === "en" ? [
            function () { for (;;) {} },
        ] : [
            function () { return FluRouter.windows.length > 0 && Driver.find(FluRouter.windows[0].contentItem, "languagePicker") ? true : 100 },
            function () { Driver.find(FluRouter.windows[0].contentItem, "languagePicker").menuSelected("en") },
            function () {
                const ok = Driver.find(FluRouter.windows[0].contentItem, "positiveButton")
                if (!ok || !ok.visible) return 100
                ok.clicked()
            },
            function () { return 100 },
        ])"""


def test_a_stuck_restarted_program_is_ended_too(emulator):
    with pytest.raises(AssertionError) as failure:
        program.run(emulator, STUCK_AFTER_RESTART, timeout=60, exit_codes=(0, 931 % 256))
    message = str(failure.value)
    assert message.startswith("the program did not finish within 60 s: it waited on driver step 0 of 1"), \
        "the failure does not name the restarted program's step: " + message[:2000]
    assert programs_of(emulator) == [], "processes of the restarted program are left: %s" % programs_of(emulator)


STUCK_CASE = """
import time
import pytest

@pytest.mark.limit(2)
def test_stuck():
    while True:
        time.sleep(0.05)

def test_after_it():
    pass
"""


def test_a_case_stuck_outside_the_program_fails_by_its_limit_and_the_next_one_runs(tmp_path):
    (tmp_path / "test_stuck_case.py").write_text(STUCK_CASE)
    here = os.path.dirname(os.path.abspath(__file__))
    run = subprocess.run([sys.executable, "-m", "pytest", "-v", "-p", "no:cacheprovider", "-p", "conftest",
                          str(tmp_path / "test_stuck_case.py")], cwd=str(tmp_path), capture_output=True, text=True,
                         timeout=120, env=dict(os.environ, PYTHONPATH=here))
    report = run.stdout + run.stderr
    assert "test_stuck_case.py::test_stuck ran past its limit of 2 s" in report, report[-3000:]
    assert "test_stuck_case.py::test_after_it PASSED" in report, report[-3000:]
