#!/usr/bin/python3
"""Times scikit-rf's 12-term calibration on the readings bench_cal dumps.

usage: skrf_cal_bench.py DATA [--json FILE] [--suffix S]

DATA is bench_cal's --dump-data file (the layout of
tests/calibration/skrf_cal_oracle.py): 10001 points of the insertable kind's
standards, thru, isolation and a device. Times building and running the
TwelveTerm calibration, and applying it to the device, in process CPU time
(the best of 5 repeats). Prints ns/point; with
--json also writes {"Solve12TermInsertable": ns, "Apply12Term": ns}, each key
followed by S (for the 101-point readings, "101").
"""
import argparse
import contextlib
import io
import json
import time
import timeit
import warnings

import numpy as np

# Debian's scikit-rf 0.15 still calls np.complex, an alias that numpy 1.24
# removed; it only ever meant the builtin complex.
if "complex" not in np.__dict__:
    np.complex = complex

with contextlib.redirect_stdout(io.StringIO()):  # skrf chats about matplotlib
    import skrf as rf
    from skrf.calibration import TwelveTerm

warnings.simplefilter("ignore")


def networks(path):
    data = np.loadtxt(path, ndmin=2)
    f = data[:, 0]
    c = data[:, 1::2] + 1j * data[:, 2::2]
    freq = rf.Frequency.from_f(f, unit="hz")

    def net(s11, s12, s21, s22):
        s = np.empty((len(f), 2, 2), dtype=complex)
        s[:, 0, 0], s[:, 0, 1], s[:, 1, 0], s[:, 1, 1] = s11, s12, s21, s22
        return rf.Network(frequency=freq, s=s, z0=50)

    ideal1, meas1, ideal2, meas2 = c[:, 0:3], c[:, 3:6], c[:, 6:9], c[:, 9:12]
    iso_f, iso_r = c[:, 12], c[:, 13]
    zero = np.zeros(len(f), dtype=complex)
    measured = [net(meas1[:, k], iso_r, iso_f, meas2[:, k]) for k in range(3)]
    ideals = [net(ideal1[:, k], zero, zero, ideal2[:, k]) for k in range(3)]
    measured.append(net(*(c[:, 14 + k] for k in range(4))))
    ideals.append(net(*(c[:, 18 + k] for k in range(4))))
    return measured, ideals, net(zero, iso_r, iso_f, zero), net(*(c[:, 22 + k] for k in range(4))), len(f)


def best(op):
    # Process CPU time, as our side's figures are, so that a busy machine
    # stretches neither side alone.
    timer = timeit.Timer(op, timer=time.process_time)
    number, _ = timer.autorange()
    return min(timer.repeat(repeat=5, number=number)) / number


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("data")
    ap.add_argument("--json")
    ap.add_argument("--suffix", default="")
    args = ap.parse_args()
    measured, ideals, isolation, dut, points = networks(args.data)

    def solve():
        cal = TwelveTerm(measured=measured, ideals=ideals, n_thrus=1, isolation=isolation)
        cal.run()
        return cal

    cal = solve()
    result = {
        "Solve12TermInsertable" + args.suffix: best(solve) / points * 1e9,
        "Apply12Term" + args.suffix: best(lambda: cal.apply_cal(dut)) / points * 1e9,
    }
    for name, ns in result.items():
        print(f"{name:25s} {ns:12.1f} ns/point (scikit-rf)")
    if args.json:
        with open(args.json, "w") as f:
            json.dump(result, f)


if __name__ == "__main__":
    main()
