#!/usr/bin/python3
"""Reference two-port conversions computed by scikit-rf, for the rfmath tests.

usage: skrf_oracle.py INPUT OUTPUT

INPUT: a header line "z0 zfrom zto freqStart freqStep", then one row per
sweep point: S (8 numbers), Z (8), T (8), delay (s). Each matrix is given as
11, 12, 21, 22, each real then imaginary.

OUTPUT: one row per point, six matrices of 8 numbers in the same layout:
s2t(S), t2s(T), s2z(S, z0), z2s(Z, z0), renormalize_s(S, zfrom, zto), and
S * exp(-j 2 pi f delay) with f = freqStart + (n - 1) freqStep for point n.

scikit-rf's s2t already follows the cascading convention [b1; a1] = T [a2; b2]
(T11 = S12 - S11 S22 / S21, T12 = S11 / S21, T21 = -S22 / S21, T22 = 1 / S21),
so T-parameters are compared as they are. With real reference impedances its
power-wave and pseudo-wave definitions coincide.
"""
import contextlib
import io
import sys

import numpy as np

# Debian's scikit-rf 0.15 still calls np.complex, an alias that numpy 1.24
# removed; it only ever meant the builtin complex.
if "complex" not in np.__dict__:
    np.complex = complex

with contextlib.redirect_stdout(io.StringIO()):  # skrf chats about matplotlib
    import skrf.network as rf


def to_mats(cols):
    m = np.empty((cols.shape[0], 2, 2), dtype=complex)
    m[:, 0, 0] = cols[:, 0] + 1j * cols[:, 1]
    m[:, 0, 1] = cols[:, 2] + 1j * cols[:, 3]
    m[:, 1, 0] = cols[:, 4] + 1j * cols[:, 5]
    m[:, 1, 1] = cols[:, 6] + 1j * cols[:, 7]
    return m


def from_mats(m):
    out = np.empty((m.shape[0], 8))
    for k, (i, j) in enumerate(((0, 0), (0, 1), (1, 0), (1, 1))):
        out[:, 2 * k] = m[:, i, j].real
        out[:, 2 * k + 1] = m[:, i, j].imag
    return out


def main(inp, outp):
    with open(inp) as f:
        z0, zfrom, zto, fstart, fstep = (float(v) for v in f.readline().split())
        rows = np.loadtxt(f, ndmin=2)
    s = to_mats(rows[:, 0:8])
    z = to_mats(rows[:, 8:16])
    t = to_mats(rows[:, 16:24])
    delay = rows[:, 24]
    n = np.arange(1, rows.shape[0] + 1)
    f = fstart + (n - 1) * fstep
    results = [
        rf.s2t(s),
        rf.t2s(t),
        rf.s2z(s, z0),
        rf.z2s(z, z0),
        rf.renormalize_s(s, zfrom, zto),
        s * np.exp(-2j * np.pi * f * delay)[:, None, None],
    ]
    np.savetxt(outp, np.hstack([from_mats(r) for r in results]), fmt="%.17g")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
