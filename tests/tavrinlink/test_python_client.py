#!/usr/bin/python3
"""Python clients of libTavrinLink.so through ctypes, as the example is one:
threads that end and exits from any thread. Each scenario runs as a process
of its own on the simulator, unattended, and is held to its exit code.

    test_python_client.py <kx52-regsvr> <libTavrinLink.so> <example folder>
"""
import os
import subprocess
import sys
import tempfile

# Each child imports the example's ctypes binding and then runs its body.
PRELUDE = r"""
import os, sys, threading, time
sys.path.insert(0, os.environ["KX_EXAMPLE_DIR"])
from measure_s21 import create_object

def measure_forever(ready):
    vna = create_object("TavrinLink.VNA_17R")
    ready.release()
    while True:
        vna.call("FND")

def start_measuring(n):
    ready = threading.Semaphore(0)
    for _ in range(n):
        threading.Thread(target=measure_forever, args=(ready,), daemon=True).start()
    for _ in range(n):
        ready.acquire()
    time.sleep(0.5)  # well into their opens

def rss_mb():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE") / 2**20
"""

# name, body, the exit code it must end with
SCENARIOS = [
    # os._exit from a worker while three others open the analyser.
    ("os._exit in a worker", r"""
start_measuring(3)
threading.Thread(target=lambda: os._exit(3)).start()
time.sleep(30)
""", 3),
    # sys.exit in a worker ends that thread only; the main thread's
    # sys.exit then ends the process while the others still measure.
    ("sys.exit in a worker, then in main", r"""
start_measuring(3)
t = threading.Thread(target=lambda: sys.exit(5))
t.start()
t.join()
sys.exit(4)
""", 4),
    # The interpreter's own end, with objects alive on threads mid-call.
    ("main returns while workers measure", r"""
start_measuring(2)
""", 0),
    # A thread per job: each creates, calls and releases, then ends. The
    # process keeps no memory for the ended threads (a kept client thread
    # held megabytes: forty would hold hundreds).
    ("a thread per job keeps nothing", r"""
def job():
    vna = create_object("TavrinLink.VNA_17R")
    vna.call("DLLVer")
    vna.release()
def run():
    t = threading.Thread(target=job)
    t.start()
    t.join()
for _ in range(5):
    run()
first = rss_mb()
for _ in range(40):
    run()
grown = rss_mb() - first
print("grown %.1f MB after 40 threads" % grown)
sys.exit(0 if grown < 30 else 9)
""", 0),
]


def main() -> int:
    regsvr, library, examples = sys.argv[1:4]
    failures = 0
    with tempfile.TemporaryDirectory() as home:
        env = dict(os.environ, HOME=home, KX52_COMPONENTS=os.path.join(home, "components"),
                   KX52_DATA_DIR=os.path.join(home, "data"), KX52_DRIVE_C=os.path.join(home, "c"),
                   KX52_DEVICE="sim", KX52_UI="auto", QT_QPA_PLATFORM="offscreen",
                   XDG_RUNTIME_DIR=home, KX_EXAMPLE_DIR=examples)
        subprocess.run([regsvr, library], env=env, check=True, capture_output=True)
        for name, body, code in SCENARIOS:
            try:
                run = subprocess.run([sys.executable, "-c", PRELUDE + body], env=env,
                                     capture_output=True, text=True, timeout=120)
                rc = run.returncode
                out = run.stdout + run.stderr
            except subprocess.TimeoutExpired:
                rc, out = "a hang (120 s)", ""
            ok = rc == code
            print("%s: %s (exit %s, wanted %d)" % ("ok" if ok else "FAILED", name, rc, code))
            if not ok:
                failures += 1
                print(out[-3000:])
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
