#!/usr/bin/env python3
"""What a user sees on stderr: Tavrin in sim and demo mode, and a plain client
of both libraries, without a display, offscreen and on an X server. No line
of the simulated operator (unless KX52_SIM_VERBOSE=1 asks for them) and none
of Qt's window-hint warnings; the libraries' own lines stay.

    test_stderr_lines.py TAVRIN WINDOW_CLIENT WITH_XVFB
"""
import os
import signal
import subprocess
import sys
import tempfile
import time

HINTS = ("This plugin does not support", "does not support QWindow::requestActivate")
BENCH = "Simulated bench:"
failures = []


def check(ok, what, err):
    if not ok:
        failures.append(what + "\n--- stderr ---\n" + err)


def environment(**extra):
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "KX52_UI", "KX52_SIM_VERBOSE")}
    env.update({k: v for k, v in extra.items() if v is not None})
    return env


def tavrin_start(tavrin, mode, verbose):
    """A first start on a data folder that cannot be made (under a file):
    the shipped files' message box, which sim mode's operator hears. Ends
    the program once the box is up; its stderr."""
    with tempfile.TemporaryDirectory() as root:
        with open(os.path.join(root, "file"), "w") as f:
            f.write("x")
        state = os.path.join(root, "state")
        log = os.path.join(state, "kx52-86-17r", "messages-log.txt")
        err_path = os.path.join(root, "err")
        env = environment(KX52_DEVICE=mode, QT_QPA_PLATFORM="offscreen",
                          KX52_DATA_DIR=os.path.join(root, "file", "KX52-86-17R"),
                          XDG_STATE_HOME=state, KX52_SIM_VERBOSE="1" if verbose else None)
        with open(err_path, "w") as err:
            p = subprocess.Popen([tavrin], env=env, stdout=subprocess.DEVNULL, stderr=err)
            # The log is written just before the box; the box's own warnings
            # (which the filter drops) come as it shows.
            deadline = time.monotonic() + 120
            while not os.path.exists(log) and time.monotonic() < deadline and p.poll() is None:
                time.sleep(0.1)
            time.sleep(3)
            p.send_signal(signal.SIGTERM)
            try:
                p.wait(30)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
        with open(err_path) as f:
            text = f.read()
        held = open(log).read() if os.path.exists(log) else ""
        return text, held, log


def main():
    tavrin, client, with_xvfb = sys.argv[1:4]

    for mode in ("sim", "demo"):
        for verbose in (False, True):
            err, held, log = tavrin_start(tavrin, mode, verbose)
            what = "tavrin %s%s" % (mode, ", KX52_SIM_VERBOSE=1" if verbose else "")
            check(held.count("\n  ") > 30, what + ": the log holds the list", err)
            check(not any(h in err for h in HINTS), what + ": no window-hint warning", err)
            if mode == "sim" and verbose:
                check(BENCH + ' nothing to connect for "' in err, what + ": the operator's line", err)
                check("files of the program could not be copied into the data folder" in err and
                      "The full list is in " + log + "." in err, what + ": the box counted, with its log", err)
            else:
                check(BENCH not in err, what + ": no operator line", err)

    # A display number no server listens on: set, but it does not answer.
    silent = next(":%d" % n for n in range(9999, 9000, -1)
                  if not os.path.exists("/tmp/.X11-unix/X%d" % n))
    # A plain client of both libraries, every window method unattended.
    runs = [("no display", [client, "unattended-but-tests"], {}),
            ("a display that does not answer", [client, "unattended-but-tests"], {"DISPLAY": silent}),
            ("offscreen", [client, "unattended-but-tests"], {"QT_QPA_PLATFORM": "offscreen", "KX52_UI": "auto"}),
            ("X server", [with_xvfb, "1280x800x24", client, "unattended-but-tests"], {"KX52_UI": "auto"})]
    for name, command, extra in runs:
        with tempfile.TemporaryDirectory() as data:
            env = environment(KX52_DEVICE="sim", KX52_DATA_DIR=data, KX52_DRIVE_C=data, **extra)
            r = subprocess.run(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                               text=True, timeout=300)
        what = "client, " + name
        check(r.returncode == 0, what + ": ran (%d)" % r.returncode, r.stderr)
        check(not any(h in r.stderr for h in HINTS), what + ": no window-hint warning", r.stderr)
        check(BENCH not in r.stderr, what + ": no operator line", r.stderr)
        # Qt's own lines about the display it could not reach: the library
        # says it once, naming the display and itself.
        check("qt.qpa." not in r.stderr and "platform plugin" not in r.stderr,
              what + ": no platform plugin lines", r.stderr)
        if "DISPLAY" in extra:
            check("TavrinLink: the display (DISPLAY=%s) did not answer" % silent in r.stderr and
                  "(the display DISPLAY=%s did not answer, so answered at once" % silent in r.stderr,
                  what + ": the library names the display", r.stderr)
        # The libraries' own lines stay: each window says how it closed.
        check("[window] Calibration -> " in r.stderr and
              "[window] KX52-44-17 Signal generator utility -> " in r.stderr, what + ": the windows' lines", r.stderr)

    for f in failures:
        print("FAILED:", f, file=sys.stderr)
    print("%d failure(s)" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
