"""The threads of a process from /proc, for the benchmarks that watch a running program: each thread's name with
its numbers as N (so a pool's threads add up under one name), its CPU ticks and what the scheduler counted."""
import collections
import os
import re

# ticks: user and system clock ticks; ran_ns, waited_ns, slices: time run, time waited for a processor and
# times scheduled (schedstat), None where the kernel does not give them.
Thread = collections.namedtuple("Thread", "tid name ticks ran_ns waited_ns slices")


def threads_of(pid):
    """A Thread for each of the process's threads still there when read (none once the process is gone)."""
    try:
        tids = os.listdir("/proc/%d/task" % pid)
    except OSError:
        return []
    found = []
    for tid in tids:
        task = "/proc/%d/task/%s/" % (pid, tid)
        try:
            with open(task + "stat") as f:
                head, rest = f.read().rsplit(")", 1)
            fields = rest.split()
            ticks = int(fields[11]) + int(fields[12])
        except (OSError, ValueError, IndexError):
            continue
        try:
            with open(task + "schedstat") as f:
                ran, waited, slices = map(int, f.read().split())
        except (OSError, ValueError):
            ran = waited = slices = None
        found.append(Thread(int(tid), re.sub(r"\d+", "N", head.split("(", 1)[1]), ticks, ran, waited, slices))
    return found


def parent_of(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return int(f.read().rsplit(")", 1)[1].split()[1])
    except (OSError, IndexError, ValueError):
        return None


def program_of(pids):
    """The program among the marked processes: the one whose parent is not marked (ids wrap, so not the lowest)."""
    roots = [pid for pid in pids if parent_of(pid) not in pids]
    return min(roots) if roots else (min(pids) if pids else None)


# Thread names (numbers as N) by the part of the work they do: the first group with a name part the thread's
# name holds wins. The SDK's decode threads (decode, scaling, conversion to ARGB) are named "<pool>-decN".
GROUPS = (
    ("render", ("qsgrenderthread",)),
    ("llvmpipe", ("llvmpipe",)),
    ("decoder", ("-dec", "avdec")),
    ("webrtcbin", ("webrtc", "nice", "rtp", "dtls", "srtp", "sctp", "queue", "funnel", "udp", "gstsystemclock")),
)


def group_of(thread, pid):
    """The group of a Thread of process pid: the interface thread is the process's first, others by name."""
    if thread.tid == pid:
        return "interface"
    name = thread.name.lower()
    for group, parts in GROUPS:
        if any(part in name for part in parts):
            return group
    return "other"
