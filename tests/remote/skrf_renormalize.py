#!/usr/bin/python3
"""Two-ports re-referred from one real impedance to another by scikit-rf,
for the system-impedance and ZConversion tests.

usage: skrf_renormalize.py ZFROM ZTO INPUT OUTPUT

INPUT and OUTPUT: one two-port per line, S11, S12, S21, S22, each real then
imaginary. OUTPUT holds renormalize_s(S, ZFROM, ZTO) in the same layout.
"""
import contextlib
import io
import sys

import numpy as np

if "complex" not in np.__dict__:  # Debian's scikit-rf 0.15 still says np.complex
    np.complex = complex

with contextlib.redirect_stdout(io.StringIO()):
    import skrf.network as rf


def main(zfrom, zto, inp, outp):
    rows = np.loadtxt(inp, ndmin=2)
    s = np.empty((rows.shape[0], 2, 2), dtype=complex)
    for k, (i, j) in enumerate(((0, 0), (0, 1), (1, 0), (1, 1))):
        s[:, i, j] = rows[:, 2 * k] + 1j * rows[:, 2 * k + 1]
    r = rf.renormalize_s(s, float(zfrom), float(zto))
    with open(outp, "w") as f:
        for m in r:
            f.write(" ".join("%.17g %.17g" % (m[i, j].real, m[i, j].imag)
                             for i, j in ((0, 0), (0, 1), (1, 0), (1, 1))) + "\n")


if __name__ == "__main__":
    main(*sys.argv[1:5])
