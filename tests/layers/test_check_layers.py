#!/usr/bin/env python3
"""scripts/check-layers on small trees: what it lets through and what it names."""
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "check-layers")
HACKING = ("# Working\n\n## Layers\n1. `low/` — first.\n2. `high/` — second.\n"
           "   Outside itself only: `low/a.h`.\n\n## Tests\n1. `extra/`\n")


def run(files):
    with tempfile.TemporaryDirectory() as root:
        with open(os.path.join(root, "HACKING.md"), "w", encoding="utf-8") as f:
            f.write(HACKING)
        for path, text in files.items():
            os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
            with open(os.path.join(root, path), "w", encoding="utf-8") as f:
                f.write(text)
        done = subprocess.run([sys.executable, SCRIPT, "--root", root], capture_output=True, text=True)
        return done.returncode, done.stderr


class CheckLayers(unittest.TestCase):
    def test_downward_and_own_includes_pass(self):
        code, err = run({
            "low/a.h": "#pragma once\n#include <vector>\n",
            "low/a.cpp": '#include "low/a.h"\n#include "a.h"\n',
            "high/b.cpp": '#include "low/a.h"\n#include "high/b.h"\n// #include "nothing"\n'
                          '#include <low/a.h>\n#include <gtest/gtest.h>\n',
            "high/b.h": "#pragma once\n",
        })
        self.assertEqual((code, err), (0, ""))

    def test_faults_are_named_with_file_and_line(self):
        cases = [
            ("upward include",
             {"low/a.cpp": '#include <string>\n\n#include "high/b.h"\n', "high/b.h": ""},
             ["low/a.cpp:3: includes \"high/b.h\": high/ is above low/"]),
            ("upward include in angle brackets (the root is an include folder)",
             {"low/a.cpp": '#include <vector>\n#include <high/b.h>\n', "high/b.h": ""},
             ["low/a.cpp:2: includes <high/b.h>: high/ is above low/"]),
            ("two folders including each other, one in angle brackets",
             {"low/a.cpp": '#include "high/b.h"\n', "high/b.cpp": '#include <low/a.h>\n',
              "high/b.h": "", "low/a.h": ""},
             ["high/ and low/ include each other: high/b.cpp:1 and low/a.cpp:1"]),
            ("a file outside the folder's own list, in angle brackets",
             {"high/b.cpp": '#include <low/c.h>\n', "low/c.h": ""},
             ["high/b.cpp:1: includes <low/c.h>: high/ includes outside itself only"]),
            ("upward include written relative to the file",
             {"low/sub/a.cpp": '#include "../../high/b.h"\n', "high/b.h": ""},
             ["low/sub/a.cpp:1: includes \"../../high/b.h\": high/ is above low/"]),
            ("two folders including each other",
             {"low/a.cpp": '#include "high/b.h"\n', "high/b.cpp": '#include "low/a.h"\n',
              "high/b.h": "", "low/a.h": ""},
             ["low/a.cpp:1: includes \"high/b.h\"",
              "high/ and low/ include each other: high/b.cpp:1 and low/a.cpp:1"]),
            ("a file outside the folder's own list",
             {"high/b.cpp": '#include "low/a.h"\n#include "low/c.h"\n', "low/a.h": "", "low/c.h": ""},
             ["high/b.cpp:2: includes \"low/c.h\": high/ includes outside itself only"]),
            ("code folder missing from the order (a list under another heading does not count)",
             {"extra/c.cpp": '#include "low/a.h"\n', "low/a.h": ""},
             ["extra/: a code folder not in the layer order"]),
        ]
        for name, files, expected in cases:
            with self.subTest(name):
                code, err = run(files)
                self.assertEqual(code, 1)
                for text in expected:
                    self.assertIn(text, err)

    def test_no_layer_list_fails(self):
        with tempfile.TemporaryDirectory() as root:
            with open(os.path.join(root, "HACKING.md"), "w", encoding="utf-8") as f:
                f.write("# Working\n")
            done = subprocess.run([sys.executable, SCRIPT, "--root", root], capture_output=True, text=True)
            self.assertEqual(done.returncode, 1)
            self.assertIn("no numbered folder list", done.stderr)


if __name__ == "__main__":
    unittest.main()
