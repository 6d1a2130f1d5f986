#!/usr/bin/python3
"""Fixture network files and their expected resampling, made with scikit-rf.

usage: skrf_fixture_oracle.py OUTDIR

Writes Touchstone files into OUTDIR with scikit-rf (and a few text variants
of them), and OUTDIR/expected.txt with blocks

    case NAME ROWS COLS
    ROWS lines of COLS numbers

The plan is FreqStart 30 MHz, FreqStep 15 MHz, 201 points (the files span
50 MHz to 3 GHz, so both ends lie beyond the file). For a file case the
columns are re, im of S11, S21, S12, S22 (file order; a one-port has S11
only) at the plan points: scikit-rf's network, renormalised to 50 ohms,
through a natural cubic spline (scipy) of each real and imaginary part over
the file's frequencies; beyond the file the values of its first and last
rows. "deembed" holds the measured set (8 columns, the same order)
of fixture A, a device and fixture B in cascade, then the device (8 more).
"spline" holds x, y rows (first block) and t, value rows (second block) of
scipy's natural cubic spline, beyond the table its end values.
"""
import contextlib
import io
import os
import sys

import numpy as np

if "complex" not in np.__dict__:  # Debian's scikit-rf 0.15 under numpy 1.24
    np.complex = complex

with contextlib.redirect_stdout(io.StringIO()), contextlib.redirect_stderr(io.StringIO()):
    import skrf as rf
from scipy.interpolate import CubicSpline

OUT = sys.argv[1]
START, STEP, N = 30e6, 15e6, 201
PLAN = START + STEP * np.arange(N)
FILE_F = np.sort(np.concatenate([[50e6, 3e9], np.random.default_rng(7).uniform(60e6, 2.99e9, 58)]))


def fixture(a11, a21, a12, a22, z0=50):
    """A smooth non-reciprocal two-port; each parameter has its own size."""
    w = FILE_F / 1e9
    s = np.zeros((len(FILE_F), 2, 2), complex)
    s[:, 0, 0] = a11 * (1 + 0.2 * w) * np.exp(-1j * 1.1 * w)
    s[:, 1, 0] = a21 * (1 - 0.05 * w) * np.exp(-1j * 2.3 * w)
    s[:, 0, 1] = a12 * (1 - 0.03 * w) * np.exp(-1j * 2.0 * w)
    s[:, 1, 1] = a22 * (1 + 0.1 * w) * np.exp(-1j * 0.7 * w)
    return rf.Network(frequency=rf.Frequency.from_f(FILE_F, unit="hz"), s=s, z0=z0, name="fix")


def write(net, name, form, unit):
    net = net.copy()
    net.frequency.unit = unit
    with contextlib.redirect_stdout(io.StringIO()):
        net.write_touchstone(filename=name, dir=OUT, form=form)
    ext = ".s%dp" % net.nports
    return os.path.join(OUT, name + ext)


def resampled(net):
    """The network at 50 ohms on the plan, natural spline per part."""
    n50 = net.copy()
    n50.renormalize(50)
    s = n50.s
    cols = []
    order = [(0, 0), (1, 0), (0, 1), (1, 1)] if net.nports == 2 else [(0, 0)]
    for i, j in order:
        for part in (np.real, np.imag):
            at = np.clip(PLAN, FILE_F[0], FILE_F[-1])
            cols.append(CubicSpline(FILE_F, part(s[:, i, j]), bc_type="natural")(at))
    return np.array(cols).T


blocks = []


def block(name, rows):
    rows = np.atleast_2d(rows)
    blocks.append("case %s %d %d" % (name, rows.shape[0], rows.shape[1]))
    blocks.extend(" ".join("%.17g" % v for v in r) for r in rows)


A = fixture(0.11, 0.81, 0.62, 0.23)
B = fixture(0.07, 0.93, 0.88, 0.15)
Z75 = fixture(0.2, 0.7, 0.65, 0.3, z0=75)

for name, net, form, unit in [
    ("ma", A, "ma", "ghz"),
    ("db", A, "db", "mhz"),
    ("ri", B, "ri", "hz"),
    ("z75", Z75, "ma", "khz"),
]:
    write(net, name, form, unit)
    block(name, resampled(net))
write(A.s11, "oneport", "db", "ghz")
block("oneport", resampled(A.s11))

# Text variants of the MA file: trailing comments, a noise block, a bare
# option line, an indented data line and blank lines among the data.
with open(os.path.join(OUT, "ma.s2p")) as f:
    lines = f.read().splitlines()
data = [l for l in lines if l and l[0].isdigit()]
head = [l for l in lines if not (l and l[0].isdigit())]
with open(os.path.join(OUT, "comments.s2p"), "w") as f:
    f.write("\n".join(head + [l + " ! point %d" % k for k, l in enumerate(data)]) + "\n")
with open(os.path.join(OUT, "noise.s2p"), "w") as f:
    noise = ["%g 1.5 0.3 45 0.2" % (g / 1e9) for g in FILE_F[::10]]
    f.write("\n".join(lines + ["! noise parameters"] + noise) + "\n")
with open(os.path.join(OUT, "bare.s2p"), "w") as f:
    body = [data[0], "", " \t" + data[1], "! between"] + data[2:]
    f.write("\n".join(["! bare option line", "# S"] + body) + "\n")

# De-embedding: measured = A' ** D ** B' with the fixtures as resampled.
def on_plan(cols):
    s = np.zeros((N, 2, 2), complex)
    for k, (i, j) in enumerate([(0, 0), (1, 0), (0, 1), (1, 1)]):
        s[:, i, j] = cols[:, 2 * k] + 1j * cols[:, 2 * k + 1]
    return rf.Network(frequency=rf.Frequency.from_f(PLAN, unit="hz"), s=s, z0=50)


w = PLAN / 1e9
d = np.zeros((N, 2, 2), complex)
d[:, 0, 0] = 0.3 * np.exp(-1j * 3 * w)
d[:, 1, 0] = 0.5 * np.exp(-1j * 5 * w)
d[:, 0, 1] = 0.2 * np.exp(-1j * 4 * w)
d[:, 1, 1] = 0.25 * np.exp(-1j * 2 * w)
D = rf.Network(frequency=rf.Frequency.from_f(PLAN, unit="hz"), s=d, z0=50)
M = on_plan(resampled(A)) ** D ** on_plan(resampled(B))


def cols_of(net):
    out = []
    for i, j in [(0, 0), (1, 0), (0, 1), (1, 1)]:
        out += [np.real(net.s[:, i, j]), np.imag(net.s[:, i, j])]
    return np.array(out).T


block("deembed", np.hstack([cols_of(M), cols_of(D)]))

rng = np.random.default_rng(11)
x = np.sort(rng.uniform(0, 10, 12))
y = rng.normal(size=12)
t = np.concatenate([x, rng.uniform(-2, 12, 30)])
block("splinexy", np.vstack([x, y]).T)
block("splinet", np.vstack([t, CubicSpline(x, y, bc_type="natural")(np.clip(t, x[0], x[-1]))]).T)

with open(os.path.join(OUT, "expected.txt"), "w") as f:
    f.write("\n".join(blocks) + "\n")

# Renormalisation: random two-ports at 50 ohms and at 75 and 100 ohms,
# columns re, im of S11, S12, S21, S22 for each.
def renorm_block():
    r = np.random.default_rng(5)
    s = 0.6 * (r.uniform(-1, 1, (51, 2, 2)) + 1j * r.uniform(-1, 1, (51, 2, 2)))
    freq = rf.Frequency.from_f(np.linspace(1e6, 1e9, 51), unit="hz")
    rows = []
    for zo in (50, 75, 100):
        n = rf.Network(frequency=freq, s=s, z0=50)
        n.renormalize(zo)
        c = []
        for i, j in [(0, 0), (0, 1), (1, 0), (1, 1)]:
            c += [np.real(n.s[:, i, j]), np.imag(n.s[:, i, j])]
        rows.append(np.array(c).T)
    # One-port: S11 alone at 75 ohms.
    g = s[:, 0, 0]
    z = 50 * (1 + g) / (1 - g)
    g75 = (z - 75) / (z + 75)
    rows.append(np.vstack([np.real(g75), np.imag(g75)]).T)
    return np.hstack(rows)


with open(os.path.join(OUT, "expected.txt"), "a") as f:
    rows = renorm_block()
    f.write("case renorm %d %d\n" % rows.shape)
    f.write("\n".join(" ".join("%.17g" % v for v in r) for r in rows) + "\n")
