"""Which update signing key a build trusts, from its configure: the emulator's test key only when a
test or demo configure asks for it, by an option named for tests, and loudly every time."""
import os
import shutil
import subprocess
import tempfile

import pytest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PROJECT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "update-key")
TEST_KEY = os.path.join(ROOT, "emulator", "fixtures", "update-signing", "public.pem")
CMAKE = shutil.which("cmake")
LOUD = "THIS BUILD TRUSTS THE EMULATOR'S TEST UPDATE KEY"
TRUST = "-DORVO_TESTS_TRUST_EMULATOR_UPDATE_KEY=ON"


def _pem(path):
    with open(path) as f:
        return f.read().strip()


def _configure(tree, *args, check=True):
    run = subprocess.run([CMAKE, "-S", PROJECT, "-B", tree, *args], capture_output=True, text=True)
    output = run.stdout + run.stderr
    if check:
        assert run.returncode == 0, "configure %s failed:\n%s" % (" ".join(args), output)
    return run.returncode, output


def _trusted(tree):
    """The key of the generated header, '' for none."""
    with open(os.path.join(tree, "UpdatePublicKey.h")) as f:
        header = f.read()
    return header.split('R"PEM(', 1)[1].split(')PEM"', 1)[0].strip()


def _cached(tree, name):
    with open(os.path.join(tree, "CMakeCache.txt")) as f:
        for line in f:
            if line.startswith(name + ":"):
                return line.split("=", 1)[1].strip()
    return None


@pytest.fixture
def scratch():
    work = tempfile.mkdtemp(prefix="orvo-update-key-")
    yield work
    shutil.rmtree(work, ignore_errors=True)


@pytest.fixture
def publisher_key(scratch):
    path = os.path.join(scratch, "publisher.pem")
    with open(path, "w") as f:
        f.write("-----BEGIN PUBLIC KEY-----\npublisher\n-----END PUBLIC KEY-----\n")
    return path


def test_a_plain_configure_trusts_no_key_and_says_so(scratch):
    tree = os.path.join(scratch, "build")
    _, output = _configure(tree)
    assert _trusted(tree) == ""
    assert "no downloaded package is accepted" in output
    assert LOUD not in output


def test_the_test_option_trusts_the_test_key_loudly_on_every_configure_until_turned_off(scratch):
    tree = os.path.join(scratch, "build")
    _, output = _configure(tree, TRUST)
    assert _trusted(tree) == _pem(TEST_KEY)
    assert "CMake Warning" in output and LOUD in output
    # A re-configure (cmake --build after a CMakeLists changed, or a plain cmake -S . -B build)
    # keeps a test build's trust, and says so again.
    _, output = _configure(tree)
    assert _trusted(tree) == _pem(TEST_KEY), "a re-configure dropped the test build's trust"
    assert LOUD in output, "a re-configure of a build trusting the test key said nothing:\n" + output
    _, output = _configure(tree, "-DORVO_TESTS_TRUST_EMULATOR_UPDATE_KEY=OFF")
    assert _trusted(tree) == ""
    assert LOUD not in output


def test_the_test_key_given_as_the_publishers_is_kept_only_behind_the_test_option(scratch):
    tree = os.path.join(scratch, "build")
    _, output = _configure(tree, "-DORVO_UPDATE_PUBLIC_KEY_FILE=" + TEST_KEY)
    assert LOUD in output
    assert _trusted(tree) == _pem(TEST_KEY)
    assert _cached(tree, "ORVO_UPDATE_PUBLIC_KEY_FILE") == "", \
        "the test key stays cached as the publisher's key, trusted silently by later configures"
    assert _cached(tree, "ORVO_TESTS_TRUST_EMULATOR_UPDATE_KEY") == "ON"
    _, output = _configure(tree)
    assert LOUD in output, "a re-configure of a build trusting the test key said nothing:\n" + output


def test_the_publishers_key_is_trusted_quietly_and_never_beside_the_test_key(scratch, publisher_key):
    tree = os.path.join(scratch, "build")
    _, output = _configure(tree, "-DORVO_UPDATE_PUBLIC_KEY_FILE=" + publisher_key)
    assert _trusted(tree) == _pem(publisher_key)
    assert LOUD not in output
    status, output = _configure(os.path.join(scratch, "both"), "-DORVO_UPDATE_PUBLIC_KEY_FILE=" + publisher_key,
                                TRUST, check=False)
    assert status != 0, "a build was configured trusting both the publisher's key and the test key"
    assert "ORVO_TESTS_TRUST_EMULATOR_UPDATE_KEY" in output


# The scripts' configure runs on the scratch project: a cmake on PATH passes their -D settings
# there, then stops the script.
FAKE_CMAKE = """#!/bin/sh
[ "$1" = "-S" ] || exit 3
shift 4
defines=""
for a in "$@"; do case "$a" in -D*) defines="$defines $a";; esac; done
exec >"%(log)s" 2>&1
%(cmake)s -S "%(project)s" -B "%(tree)s" $defines
exit 3
"""


@pytest.mark.parametrize("script,build_type", [("demo", ""), ("test", ""), ("test", "Release")])
def test_the_demo_and_test_builds_trust_the_emulators_key(scratch, script, build_type):
    root = os.path.join(scratch, "root")
    os.makedirs(os.path.join(root, "scripts"))
    shutil.copy(os.path.join(ROOT, "scripts", script), os.path.join(root, "scripts", script))
    with open(os.path.join(root, "scripts", "setup"), "w") as f:
        f.write("#!/bin/sh\n")
    bin_dir = os.path.join(scratch, "bin")
    os.makedirs(bin_dir)
    tree, log = os.path.join(scratch, "build"), os.path.join(scratch, "configure.log")
    with open(os.path.join(bin_dir, "cmake"), "w") as f:
        f.write(FAKE_CMAKE % {"log": log, "cmake": CMAKE, "project": PROJECT, "tree": tree})
    for name in ("setup",):
        os.chmod(os.path.join(root, "scripts", name), 0o755)
    os.chmod(os.path.join(bin_dir, "cmake"), 0o755)
    env = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ["PATH"], BUILD_TYPE=build_type)
    env.pop("ORVO_DEMO_STAGE", None)
    run = subprocess.run([os.path.join(root, "scripts", script)], cwd=root, env=env, capture_output=True,
                         text=True, timeout=60)
    assert os.path.exists(log), "scripts/%s did not configure: %s%s" % (script, run.stdout, run.stderr)
    with open(log) as f:
        output = f.read()
    assert os.path.exists(os.path.join(tree, "UpdatePublicKey.h")), output
    assert _trusted(tree) == _pem(TEST_KEY), \
        "scripts/%s (BUILD_TYPE=%s) configures a build that refuses the emulator's update packages:\n%s" \
        % (script, build_type or "default", output)
