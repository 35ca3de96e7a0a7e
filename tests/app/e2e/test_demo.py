"""The headless demo (scripts/demo) leaves its account's password nowhere outside the tree."""
import hashlib
import os
import shutil
import signal
import subprocess
import tempfile
import time

import pytest

import program
from secrets_at_rest import files_holding

PASSWORD = "Passw0rd!"  # the demo account's, as scripts/demo signs in with it
ARTIFACTS = os.path.join(program.ROOT, "build", "artifacts", "demo")

# As root the demo trusts the emulator's CA in the system store while it runs: here that store
# is a copy of the machine's in a mount namespace of the demo's own, so the machine's is never touched.
OWN_TRUST_STORE = r"""
set -e
store=$(mktemp -d)
for dir in /etc/ssl/certs /usr/local/share/ca-certificates; do
  mkdir -p "$store$dir"
  cp -a "$dir/." "$store$dir/"
  mount --bind "$store$dir" "$dir"
done
exec "$@"
"""


def _screenshot_since(started):
    shot = os.path.join(ARTIFACTS, "window-0.png")
    return os.path.exists(shot) and os.path.getmtime(shot) >= started


def _signed_in(home):
    """True once the program's daily log tells of a sign-in."""
    logs = os.path.join(home, ".local", "share", "Orvocloud", "logs")
    for name in os.listdir(logs) if os.path.isdir(logs) else []:
        with open(os.path.join(logs, name), "rb") as f:
            if b" authenticated " in f.read():
                return True
    return False


@pytest.mark.skipif(not os.environ.get("DISPLAY"), reason="the demo's driver needs a display")
@pytest.mark.skipif(not os.path.exists(os.path.join(program.ROOT, "build", "bin", "Orvocloud")),
                    reason="the demo runs the program of build/")
def test_the_demo_leaves_no_compiled_copy_of_its_password_outside_the_tree():
    work = tempfile.mkdtemp(prefix="orvo-demo-")
    home = os.path.join(work, "home")
    os.makedirs(home, mode=0o700)
    env = dict(os.environ)
    env.update({
        "HOME": home,
        "XDG_CONFIG_HOME": os.path.join(home, ".config"),
        "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
        "XDG_CACHE_HOME": os.path.join(home, ".cache"),
        # Past the install and build steps (the build is the test's), on this display.
        "ORVO_DEMO_STAGE": "bus",
        "ORVO_DEMO_HEADLESS": "1",
        "QTWEBENGINE_DISABLE_SANDBOX": "1" if os.geteuid() == 0 else env.get("QTWEBENGINE_DISABLE_SANDBOX", ""),
    })
    command = [os.path.join(program.ROOT, "scripts", "demo")]
    if os.geteuid() == 0:
        command = ["unshare", "-m", "--propagation", "private", "sh", "-c", OWN_TRUST_STORE, "sh"] + command
    started = time.time()
    demo = subprocess.Popen(command, cwd=program.ROOT, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            text=True, start_new_session=True)
    try:
        deadline = time.time() + 120
        while not (_signed_in(home) and _screenshot_since(started)):
            if demo.poll() is not None or time.time() > deadline:
                break
            time.sleep(0.2)
        signed_in = _signed_in(home)
    finally:
        if demo.poll() is None:
            os.killpg(demo.pid, signal.SIGINT)  # Ctrl+C, as the demo is ended
        try:
            output, _ = demo.communicate(timeout=60)
        except subprocess.TimeoutExpired:
            os.killpg(demo.pid, signal.SIGKILL)
            output, _ = demo.communicate()
    assert signed_in, "the demo did not sign in within two minutes:\n" + output[-4000:]

    secrets = {"the password": PASSWORD, "the password's MD5": hashlib.md5(PASSWORD.encode()).hexdigest()}
    for what, secret in secrets.items():
        found = files_holding(home, secret) + files_holding(ARTIFACTS, secret)
        assert found == [], "%s of the demo account is kept in %s after the demo" % (what, found)
    shutil.rmtree(work, ignore_errors=True)
