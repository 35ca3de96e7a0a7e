"""Ctrl+C at a terminal (SIGINT to the whole process group) ends the service and its media edge
quietly: no traceback, a normal exit."""
import json
import os
import signal
import subprocess
import tempfile

import pytest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
EMULATOR = os.path.join(ROOT, "emulator")


def _service(state):
    return subprocess.Popen([os.path.join(EMULATOR, "run"), "--state", state], stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, start_new_session=True)


def _service_ready(process):
    return "api" in json.loads(process.stdout.readline() or "{}")


def _edge(_state):
    env = dict(os.environ, PYTHONPATH=EMULATOR)
    return subprocess.Popen(["/usr/bin/python3", "-m", "orvo_emulator.vorn_edge_media"], stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env,
                            start_new_session=True)


def _edge_ready(process):
    # a command for no session is answered from the edge's main loop: the loop runs
    process.stdin.write(json.dumps({"cmd": "send", "session": "none"}) + "\n")
    process.stdin.flush()
    return json.loads(process.stdout.readline() or "{}").get("text") == "no such session"


@pytest.mark.parametrize("start,ready", [(_service, _service_ready), (_edge, _edge_ready)],
                         ids=["service", "vorn media edge"])
def test_ctrl_c_ends_it_without_a_traceback(start, ready):
    process = start(tempfile.mkdtemp(prefix="orvo-quiet-end-"))
    try:
        assert ready(process), "it did not come up: " + process.stderr.read()[-2000:]
        os.killpg(process.pid, signal.SIGINT)
        _, errors = process.communicate(timeout=60)
    finally:
        if process.poll() is None:
            os.killpg(process.pid, signal.SIGKILL)
            process.communicate()
    assert "Traceback" not in errors and "KeyboardInterrupt" not in errors, "it said on Ctrl+C:\n" + errors[-3000:]
    assert process.returncode == 0, "it ended with %d on Ctrl+C:\n%s" % (process.returncode, errors[-3000:])
