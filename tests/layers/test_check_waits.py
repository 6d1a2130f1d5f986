#!/usr/bin/env python3
"""scripts/check-waits on small trees, and on the checkout itself."""
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "..", "scripts", "check-waits")


def run(files=None, root=None):
    if root is not None:
        done = subprocess.run([sys.executable, SCRIPT, "--root", root], capture_output=True, text=True)
        return done.returncode, done.stderr
    with tempfile.TemporaryDirectory() as tree:
        for path, text in files.items():
            os.makedirs(os.path.dirname(os.path.join(tree, path)), exist_ok=True)
            with open(os.path.join(tree, path), "w", encoding="utf-8") as f:
                f.write(text)
        return run(root=tree)


class CheckWaits(unittest.TestCase):
    def test_each_blocking_wait_is_named(self):
        cases = {
            "std::this_thread::sleep_for(std::chrono::milliseconds(5));": "thread sleep",
            "usleep(1000);": "C library sleep",
            "sleep(1);": "C library sleep",
            "QThread::msleep(10);": "QThread sleep",
            "port->waitForBytesWritten(1000);": "blocking Qt wait",
            "port->waitForReadyRead(50);": "blocking Qt wait",
        }
        for line, what in cases.items():
            code, err = run({"link/a.cpp": "void f() {\n  " + line + "\n}\n"})
            self.assertEqual(code, 1, line)
            self.assertIn("link/a.cpp:2: a " + what, err)

    def test_the_clock_polls_and_comments_pass(self):
        code, err = run({
            "platform/clock.cpp": "void Sleep() { std::this_thread::sleep_for(x); }\n",
            "link/a.cpp": "void f() {\n  platform::clock::Sleep(1);\n  port->waitForReadyRead(0);\n"
                          "  // not std::this_thread::sleep_for(x)\n  Sleep(3);\n}\n",
            "tests/t.cpp": "void t() { usleep(1); }\n",
        })
        self.assertEqual((code, err), (0, ""))

    def test_the_checkout_waits_through_the_clock(self):
        code, err = run(root=os.path.join(HERE, "..", ".."))
        self.assertEqual((code, err), (0, ""))


if __name__ == "__main__":
    unittest.main()
