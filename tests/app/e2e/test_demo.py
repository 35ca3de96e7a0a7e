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


# Signs in, switches to English (the program restarts itself) and, in the restarted program, saves
# a screenshot of the main window once it shows without a new sign-in.
RESTARTING_DRIVER = r"""import QtQuick
import FluentUI
import "@DRIVER_LIBRARY@" as Driver

Item {
    id: demo
    function step() {
        const main = FluRouter.getWindowCount("/main") === 1 ? FluRouter.getWindows("/main")[0] : null
        if (TranslateHelper.current === "en") {
            if (!main) return Driver.later(demo, step, 200)
            return main.contentItem.grabToImage(r => r.saveToFile("@ARTIFACTS@/restarted-main.png"))
        }
        if (main) {
            const ok = Driver.find(main.contentItem, "languageConfirmButton")
            if (ok && ok.visible) return ok.clicked()
            main.askLanguage("en")
            return Driver.later(demo, step, 200)
        }
        const w = FluRouter.windows.length > 0 ? FluRouter.windows[0] : null
        const field = w && w.contentItem ? Driver.find(w.contentItem, "emailField") : null
        if (field && field.text === "") {
            field.text = "@EMAIL@"
            Driver.find(w.contentItem, "checkEmailButton").clicked()
        } else if (w && w.currentPage === 1 && Driver.find(w.contentItem, "passwordField").text === "") {
            Driver.find(w.contentItem, "passwordField").text = "@PASSWORD@"
            Driver.find(w.contentItem, "passwordLoginButton").clicked()
        }
        Driver.later(demo, step, 200)
    }
    Component.onCompleted: Driver.later(demo, step, 500)
}
"""

# Like OWN_TRUST_STORE, and tells after the demo whether the system store still trusts the
# emulator's CA (by name or in the bundle). Ctrl+C reaches this shell too: it waits for the demo
# (a trap, not an ignored signal, which the demo would inherit).
OWN_TRUST_STORE_CHECKED = OWN_TRUST_STORE.replace('exec "$@"', r"""
trap : INT
status=0
"$@" || status=$?
body=$(sed -n 2p build/demo-emulator/tls/ca.pem)
if find /etc/ssl/certs /usr/local/share/ca-certificates -name '*orvocloud-emulator*' -o -lname '*orvocloud-emulator*' |
    grep -q . || grep -qF "$body" /etc/ssl/certs/ca-certificates.crt; then
  echo "trust store: still trusts the emulator's CA"
else
  echo "trust store: put back"
fi
exit $status
""")


def _processes_of(home):
    """The processes that run with this HOME (the program, a restarted one, the emulator, helpers)."""
    mark = ("HOME=" + home).encode()
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/%s/environ" % pid, "rb") as f:
                if mark in f.read().split(b"\0"):
                    with open("/proc/%s/cmdline" % pid, "rb") as c:
                        found.append(c.read().replace(b"\0", b" ").decode(errors="replace").strip())
        except OSError:
            pass
    return [command for command in found if command]


@pytest.mark.skipif(not os.environ.get("DISPLAY"), reason="the demo's driver needs a display")
@pytest.mark.skipif(not os.path.exists(os.path.join(program.ROOT, "build", "bin", "Orvocloud")),
                    reason="the demo runs the program of build/")
def test_the_demo_follows_the_programs_restart_ends_on_ctrl_c_and_says_little(tmp_path):
    home = str(tmp_path / "home")
    os.makedirs(home, mode=0o700)
    template = tmp_path / "driver.qml.in"
    template.write_text(RESTARTING_DRIVER)
    env = dict(os.environ)
    env.update({
        "HOME": home,
        "XDG_CONFIG_HOME": os.path.join(home, ".config"),
        "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
        "XDG_CACHE_HOME": os.path.join(home, ".cache"),
        "ORVO_DEMO_STAGE": "bus",
        "ORVO_DEMO_HEADLESS": "1",
        "ORVO_DEMO_DRIVER": str(template),
        "QTWEBENGINE_DISABLE_SANDBOX": "1" if os.geteuid() == 0 else env.get("QTWEBENGINE_DISABLE_SANDBOX", ""),
    })
    command = [os.path.join(program.ROOT, "scripts", "demo")]
    if os.geteuid() == 0:
        command = ["unshare", "-m", "--propagation", "private", "sh", "-c", OWN_TRUST_STORE_CHECKED, "sh"] + command
    shot = os.path.join(ARTIFACTS, "restarted-main.png")
    if os.path.exists(shot):
        os.remove(shot)
    demo = subprocess.Popen(command, cwd=program.ROOT, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            text=True, start_new_session=True)
    try:
        deadline = time.time() + 150
        while not os.path.exists(shot) and demo.poll() is None and time.time() < deadline:
            time.sleep(0.2)
        followed = demo.poll() is None and os.path.exists(shot)
        if demo.poll() is None:
            os.killpg(demo.pid, signal.SIGINT)  # Ctrl+C: the terminal sends it to the foreground group
        try:
            output, _ = demo.communicate(timeout=60)
            ended = True
        except subprocess.TimeoutExpired:
            ended = False
            os.killpg(demo.pid, signal.SIGKILL)
            output, _ = demo.communicate()
        # what the program left behind ends with it, a moment later
        settle = time.time() + 15
        while _processes_of(home) and time.time() < settle:
            time.sleep(0.2)
        left = _processes_of(home)
    finally:
        if demo.poll() is None:
            os.killpg(demo.pid, signal.SIGKILL)
    assert followed, "the demo did not go on with the restarted, still signed-in program:\n" + output[-4000:]
    assert ended, "the demo was still running a minute after Ctrl+C:\n" + output[-4000:]
    assert left == [], "after Ctrl+C these of the demo's processes were left: %s" % left
    assert demo.returncode == 130, "the demo ended with %s after Ctrl+C:\n%s" % (demo.returncode, output[-4000:])
    lines = [line for line in output.splitlines() if line.strip()]
    noise = [line for line in lines if not line.startswith(("demo: ", "trust store: "))]
    assert noise == [], "the demo printed more than its own lines:\n" + "\n".join(noise[:40])
    log = os.path.join(program.ROOT, "build", "demo.log")
    assert any("all is well" in line and log in line for line in lines), "no line named the log:\n" + output
    if os.geteuid() == 0:
        assert "trust store: put back" in lines, "the system trust store was not put back:\n" + output

