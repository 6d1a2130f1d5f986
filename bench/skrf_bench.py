#!/usr/bin/python3
"""Times scikit-rf's vectorised two-port conversions on 10001 points.

The data are the closed-form traces bench_rfmath.cpp uses. Prints ns/point per
operation; with --json FILE also writes {"SToZ": ns, ...} for scripts/bench.
"""
import argparse
import contextlib
import io
import json
import timeit

import numpy as np

# Debian's scikit-rf 0.15 still calls np.complex, an alias that numpy 1.24
# removed; it only ever meant the builtin complex.
if "complex" not in np.__dict__:
    np.complex = complex

with contextlib.redirect_stdout(io.StringIO()):  # skrf chats about matplotlib
    import skrf.network as rf

POINTS = 10001


def data():
    th = 2 * np.pi * np.arange(POINTS) / POINTS
    s = np.empty((POINTS, 2, 2), dtype=complex)
    s[:, 0, 0] = 0.3 * np.exp(1j * 7 * th)
    s[:, 0, 1] = 0.8 * np.exp(-1j * 3 * th)
    s[:, 1, 0] = 0.8 * np.exp(-1j * 3 * th)
    s[:, 1, 1] = 0.25 * np.exp(1j * (5 * th + 1))
    z = np.empty((POINTS, 2, 2), dtype=complex)
    z[:, 0, 0] = 60 + 20j * np.cos(th)
    z[:, 0, 1] = 10 + 5j * np.sin(th)
    z[:, 1, 0] = 10 + 5j * np.sin(th)
    z[:, 1, 1] = 45 - 15j * np.sin(2 * th)
    return s, z, rf.s2t(s)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--json")
    args = ap.parse_args()
    s, z, t = data()
    a, b = s[:, 0, 0].copy(), s[:, 1, 0].copy()
    ops = {
        "CDiv": lambda: a / b,
        "SToZ": lambda: rf.s2z(s, 50),
        "ZToS": lambda: rf.z2s(z, 50),
        "RenormaliseZ0": lambda: rf.renormalize_s(s, 50, 75),
        "SToT": lambda: rf.s2t(s),
        "TToS": lambda: rf.t2s(t),
    }
    result = {}
    for name, op in ops.items():
        timer = timeit.Timer(op)
        number, _ = timer.autorange()
        best = min(timer.repeat(repeat=5, number=number)) / number
        result[name] = best / POINTS * 1e9
        print(f"{name:15s} {result[name]:12.2f} ns/point (scikit-rf)")
    if args.json:
        with open(args.json, "w") as f:
            json.dump(result, f)


if __name__ == "__main__":
    main()
