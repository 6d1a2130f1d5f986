#!/usr/bin/python3
"""Calibrations computed by scikit-rf on the solver tests' synthetic data.

usage: skrf_cal_oracle.py MODE INPUT OUTPUT

MODE is oneport, twelveterm or unknownthru. INPUT has one row per sweep
point: the frequency (Hz), then complex values as real and imaginary pairs:

   ideal open, short, load of port 1; measured open, short, load of port 1;
   the same six for port 2; measured isolation forward, reverse;
   measured thru S11, S12, S21, S22; ideal (or approximate) thru S11, S12,
   S21, S22; measured device under test S11, S12, S21, S22.

OUTPUT, one row per point, complex values as pairs:
   oneport:     directivity, source match, reflection tracking of port 1;
   twelveterm:  forward directivity, source match, reflection tracking, load
                match, transmission tracking; the same five reverse terms;
                the corrected device S11, S12, S21, S22;
   unknownthru: the corrected device S11, S12, S21, S22.

The isolation is passed to scikit-rf as a network whose S21 and S12 are the
measured isolation, so the transmission tracking and the correction subtract
it as the instrument's solvers do.
"""
import contextlib
import io
import sys
import warnings

import numpy as np

# Debian's scikit-rf 0.15 still calls np.complex, an alias that numpy 1.24
# removed; it only ever meant the builtin complex.
if "complex" not in np.__dict__:
    np.complex = complex

with contextlib.redirect_stdout(io.StringIO()):  # skrf chats about matplotlib
    import skrf as rf
    from skrf.calibration import OnePort, TwelveTerm, UnknownThru

warnings.simplefilter("ignore")


def main():
    mode, src, dst = sys.argv[1:4]
    data = np.loadtxt(src, ndmin=2)
    f = data[:, 0]
    c = data[:, 1::2] + 1j * data[:, 2::2]
    col = iter(range(c.shape[1]))
    take = lambda: c[:, next(col)]  # noqa: E731
    ideal1 = [take() for _ in range(3)]
    meas1 = [take() for _ in range(3)]
    ideal2 = [take() for _ in range(3)]
    meas2 = [take() for _ in range(3)]
    iso_f, iso_r = take(), take()
    thru_m = [take() for _ in range(4)]
    thru_i = [take() for _ in range(4)]
    dut_m = [take() for _ in range(4)]

    freq = rf.Frequency.from_f(f, unit="hz")

    def net(s11, s12, s21, s22):
        s = np.empty((len(f), 2, 2), dtype=complex)
        s[:, 0, 0], s[:, 0, 1], s[:, 1, 0], s[:, 1, 1] = s11, s12, s21, s22
        return rf.Network(frequency=freq, s=s, z0=50)

    def one(g):
        return rf.Network(frequency=freq, s=g.reshape(-1, 1, 1), z0=50)

    out = []
    if mode == "oneport":
        cal = OnePort(measured=[one(m) for m in meas1], ideals=[one(g) for g in ideal1])
        cal.run()
        out = [cal.coefs[k] for k in ("directivity", "source match", "reflection tracking")]
    else:
        zero = np.zeros(len(f), dtype=complex)
        isolation = net(zero, iso_r, iso_f, zero)
        measured = [net(meas1[k], iso_r, iso_f, meas2[k]) for k in range(3)]
        ideals = [net(ideal1[k], zero, zero, ideal2[k]) for k in range(3)]
        measured.append(net(*thru_m))
        ideals.append(net(*thru_i))
        dut = net(*dut_m)
        if mode == "twelveterm":
            cal = TwelveTerm(measured=measured, ideals=ideals, n_thrus=1, isolation=isolation)
            cal.run()
            for d in ("forward", "reverse"):
                for k in ("directivity", "source match", "reflection tracking", "load match",
                          "transmission tracking"):
                    out.append(cal.coefs[f"{d} {k}"])
        elif mode == "unknownthru":
            cal = UnknownThru(measured=measured, ideals=ideals, isolation=isolation)
            cal.run()
        else:
            raise SystemExit(f"unknown mode {mode}")
        corrected = cal.apply_cal(dut)
        out += [corrected.s[:, 0, 0], corrected.s[:, 0, 1], corrected.s[:, 1, 0], corrected.s[:, 1, 1]]

    cols = []
    for v in out:
        v = np.asarray(v).reshape(-1)
        cols += [v.real, v.imag]
    np.savetxt(dst, np.column_stack(cols), fmt="%.17g")


if __name__ == "__main__":
    main()
