# Writes de-embedding network files with scikit-rf and, beside each, the
# values they hold as real and imaginary parts ("<file>.ri": per line the
# frequency in Hz, then S11, S21, S12, S22 re/im as far as the file has them).
# Usage: skrf_networks.py <folder>
import os
import sys

import numpy as np
import skrf as rf

out = sys.argv[1]
rng = np.random.default_rng(7)
points = 11
s = (rng.normal(size=(points, 2, 2)) + 1j * rng.normal(size=(points, 2, 2))) * 0.3
# Angles beyond +-90 degrees and a value at exactly +90 degrees.
s[3, 0, 0] = 0.5j
s[4, 1, 0] = -0.25 - 0.25j


def write(name, ntwk, unit, form):
    ntwk = ntwk.copy()
    ntwk.frequency.unit = unit
    ntwk.write_touchstone(name, dir=out, form=form)
    ext = ".s%dp" % ntwk.nports
    with open(os.path.join(out, name + ".ri"), "w") as f:
        for k in range(points):
            row = [ntwk.f[k]]
            order = [(0, 0)] if ntwk.nports == 1 else [(0, 0), (1, 0), (0, 1), (1, 1)]
            for (i, j) in order:
                row += [ntwk.s[k, i, j].real, ntwk.s[k, i, j].imag]
            f.write(" ".join(repr(float(v)) for v in row) + "\n")
    return name + ext


freq = rf.Frequency(0.5, 5.5, points, "ghz")
two = rf.Network(frequency=freq, s=s, name="fixture")
write("two_ma_ghz", two, "ghz", "ma")
write("two_db_khz", two, "khz", "db")
write("two_ri_mhz", two, "mhz", "ri")
write("one_ma_ghz", two.s11, "ghz", "ma")
