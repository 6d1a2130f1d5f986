#!/usr/bin/python3
"""Times scikit-rf's 12-term calibration on the readings bench_cal dumps.

usage: skrf_cal_bench.py DATA [--json FILE] [--suffix S]

DATA is bench_cal's --dump-data file (the layout of
tests/calibration/skrf_cal_oracle.py): 10001 points of the insertable kind's
standards, thru, isolation and a device. Times building and running the
TwelveTerm calibration, and applying it to the device, in process CPU time
(the best of 5 repeats); beside scikit-rf's solve, which loops over the
frequencies, the same 12 terms solved as a user of numpy would write them,
every frequency at once (checked against scikit-rf's terms before it is
timed). Prints ns/point; with --json also writes
{"Solve12TermInsertable": ns, "Solve12TermNumpy": ns, "Apply12Term": ns},
each key followed by S (for the 101-point readings, "101").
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


def numpy_twelve_term(c):
    """The 12 terms from the same readings, vectorised over the frequencies:
    each port's directivity, source match and reflection tracking from its
    three reflection standards (one batched 3 x 3 solve), the load match and
    transmission tracking of each direction from the thru, the isolation as
    measured. Returns scikit-rf's names."""
    ideal1, meas1, ideal2, meas2 = c[:, 0:3], c[:, 3:6], c[:, 6:9], c[:, 9:12]
    iso_f, iso_r = c[:, 12], c[:, 13]
    t11m, t12m, t21m, t22m = (c[:, 14 + k] for k in range(4))
    t11, t12, t21, t22 = (c[:, 18 + k] for k in range(4))

    def one_port(g, m):
        # m = e00 + g m e11 - g de, de = e00 e11 - e01 e10
        a = np.stack([np.ones_like(g), g * m, -g], axis=-1)
        x = np.linalg.solve(a, m[..., None])[..., 0]
        e00, e11, de = x[:, 0], x[:, 1], x[:, 2]
        return e00, e11, e00 * e11 - de

    def through(e00, e11, tr, s11m, s21m, iso, a11, a21, a12, a22):
        # The reflection into the thru and the far port's match, then the
        # tracking that carries the thru's transmission to the reading.
        gin = (s11m - e00) / (tr + e11 * (s11m - e00))
        load = (gin - a11) / (a21 * a12 + a22 * (gin - a11))
        d = (1 - e11 * a11) * (1 - load * a22) - e11 * load * a21 * a12
        return load, (s21m - iso) * d / a21

    ed_f, es_f, er_f = one_port(ideal1, meas1)
    ed_r, es_r, er_r = one_port(ideal2, meas2)
    el_f, et_f = through(ed_f, es_f, er_f, t11m, t21m, iso_f, t11, t21, t12, t22)
    el_r, et_r = through(ed_r, es_r, er_r, t22m, t12m, iso_r, t22, t12, t21, t11)
    return {
        "forward directivity": ed_f, "forward source match": es_f,
        "forward reflection tracking": er_f, "forward load match": el_f,
        "forward transmission tracking": et_f, "forward isolation": iso_f,
        "reverse directivity": ed_r, "reverse source match": es_r,
        "reverse reflection tracking": er_r, "reverse load match": el_r,
        "reverse transmission tracking": et_r, "reverse isolation": iso_r,
    }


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
    data = np.loadtxt(args.data, ndmin=2)
    c = data[:, 1::2] + 1j * data[:, 2::2]
    ours = numpy_twelve_term(c)
    for name, v in ours.items():
        ref = cal.coefs[name]
        err = np.max(np.abs(v - ref)) / max(np.max(np.abs(ref)), 1e-300)
        if not err < 1e-6:
            raise SystemExit(f"the numpy 12-term solve differs from scikit-rf's in {name}: {err:.3g}")
    result = {
        "Solve12TermInsertable" + args.suffix: best(solve) / points * 1e9,
        "Solve12TermNumpy" + args.suffix: best(lambda: numpy_twelve_term(c)) / points * 1e9,
        "Apply12Term" + args.suffix: best(lambda: cal.apply_cal(dut)) / points * 1e9,
    }
    for name, ns in result.items():
        who = "numpy" if "Numpy" in name else "scikit-rf"
        print(f"{name:25s} {ns:12.1f} ns/point ({who})")
    if args.json:
        with open(args.json, "w") as f:
            json.dump(result, f)


if __name__ == "__main__":
    main()
