"""What a program that did not finish in time was doing: the driver's last step and its threads' stacks."""
import os
import shutil
import subprocess
import time

STEP_MARK = "E2E-STEP "


def thread_stacks(pid):
    """Every thread's stack of the running process pid, where gdb is installed (else an empty string)."""
    if not shutil.which("gdb"):
        return ""
    # Short frames: a test log keeps only so much.
    command = ["gdb", "-nx", "-batch", "-p", str(pid), "-ex", "set pagination off",
               "-ex", "set print thread-events off", "-ex", "set print frame-arguments none",
               "-ex", "set print address off", "-ex", "thread apply all bt"]
    try:
        return subprocess.run(command, capture_output=True, text=True, timeout=90).stdout
    except subprocess.TimeoutExpired as e:
        return (e.stdout or b"").decode(errors="replace") + "\n(gdb did not finish in 90 s)"


def last_step(output):
    """The driver step the program was in, as the driver logged it, or None before the first."""
    steps = [line.split(STEP_MARK, 1)[1] for line in output.splitlines() if STEP_MARK in line]
    return steps[-1] if steps else None


def driver_steps(body):
    """The texts of the steps in the first `run([...])` list of a driver body (QML keeps no function source)."""
    start = body.find("[", body.find("run("))
    steps, depth, quote, i, begin = [], 0, None, start, start + 1
    while 0 <= i < len(body):
        c = body[i]
        if quote:
            if c == "\\":
                i += 1
            elif c == quote:
                quote = None
        elif body.startswith("//", i):
            i = body.find("\n", i) - 1 if "\n" in body[i:] else len(body)
        elif c in "\"'`":
            quote = c
        elif c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
            if depth == 0:
                break
        elif c == "," and depth == 1:
            steps.append(body[begin:i])
            begin = i + 1
        i += 1
    steps.append(body[begin:i])
    return [" ".join(step.split()) for step in steps if step.strip()]


def describe(timeout, output, stacks, artifacts, body=""):
    """A failure message for a program that ran past `timeout` s; the full stacks go to a file in artifacts."""
    step = last_step(output)
    where = "waited on driver step " + step if step else "never started its driver's first step"
    texts = driver_steps(body)
    words = (step or "").split()
    # "<index> of <count>": the text is told only when the count shows it is this list
    if len(words) == 3 and words[0].isdigit() and words[2] == str(len(texts)):
        where += ": " + texts[int(words[0])][:240]
    message = "the program did not finish within %d s: it %s" % (timeout, where)
    if stacks:
        path = os.path.join(artifacts, "hang-%d-%d.txt" % (os.getpid(), int(time.time())))
        with open(path, "w", encoding="utf-8") as f:
            f.write(stacks)
        message += "\nits threads' stacks (all in %s):\n%s" % (path, stacks[-12000:])
    return message + "\nprogram output:\n" + output[-6000:]
