"""A Vorn media process's callbacks on GStreamer's threads find their types whole: threads that meet one
first at the same time must not leave it without its methods, or every later answer of the process fails
("'Structure' object has no attribute 'get_value'")."""
import os
import subprocess

EMULATOR = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))), "emulator")

# The process's own start, then many threads at once read a structure as a promise's reply is read.
RACE = """
import sys
import threading
sys.setswitchinterval(1e-6)
import orvo_emulator.vorn_edge_media as media
from gi.repository import Gst
media.prepare()
caps = [Gst.Caps.from_string("video/x-raw,width=%d" % n) for n in range(48)]
start = threading.Barrier(len(caps))
failed = []
def read(c):
    start.wait()
    try:
        c.get_structure(0).get_value("width")
    except AttributeError as error:
        failed.append(str(error))
threads = [threading.Thread(target=read, args=(c,)) for c in caps]
for t in threads:
    t.start()
for t in threads:
    t.join()
print(len(failed), failed[0] if failed else "")
"""

RUNS = 30


def test_threads_meeting_a_type_first_together_find_its_methods():
    env = dict(os.environ, PYTHONPATH=EMULATOR)
    for run in range(RUNS):
        done = subprocess.run(["/usr/bin/python3", "-c", RACE], env=env, capture_output=True, text=True,
                              timeout=120)
        assert done.returncode == 0, done.stderr
        count, _, first = done.stdout.strip().partition(" ")
        assert count == "0", "in process %d of %d, %s of 48 threads found a structure without its methods: %s" % (
            run + 1, RUNS, count, first)
