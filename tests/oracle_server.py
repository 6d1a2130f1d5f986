#!/usr/bin/python3
"""Runs the tests' Python oracles in one interpreter, so that scikit-rf is
imported once per test process instead of once per oracle call.

Each request on stdin is one line of JSON: {"argv": [script, arg, ...]}.
The script runs as __main__ with that argv, its output going to stderr (or
nowhere when "quiet" is true); the reply on stdout is one line with its exit
status.
"""
import contextlib
import json
import os
import runpy
import sys
import traceback

import numpy as np

if "complex" not in np.__dict__:  # Debian's scikit-rf 0.15 still says np.complex
    np.complex = complex
try:
    with contextlib.redirect_stdout(sys.stderr):
        import skrf  # noqa: F401  (the import is what takes the time)
except ImportError:
    pass

reply = sys.stdout
for line in sys.stdin:
    request = json.loads(line)
    sys.argv = list(request["argv"])
    status = 0
    with open(os.devnull, "w") as null:
        sink = null if request.get("quiet") else sys.stderr
        with contextlib.redirect_stdout(sink), contextlib.redirect_stderr(sink):
            try:
                runpy.run_path(sys.argv[0], run_name="__main__")
            except SystemExit as e:
                if e.code is None:
                    status = 0
                elif isinstance(e.code, int):
                    status = e.code
                else:
                    print(e.code, file=sys.stderr)
                    status = 1
            except BaseException:  # a broken oracle fails its test, not the server
                traceback.print_exc()
                status = 1
    reply.write("%d\n" % status)
    reply.flush()
