#!/usr/bin/python3
"""What the sweep loops make of a corrected point after the correction:
port extension, fixture de-embedding and the system-impedance conversion,
computed with scikit-rf from the documented rules of each loop.

usage: chain_oracle.py KIND INPUT OUTPUT

KIND is S11, S21, S121 (the S11 + S21 loop) or ALL (the full two-port
loop). INPUT holds a settings line, then one row per sweep point.

Settings: RefPlaneMode, DeembedOn, DeembedPort1, DeembedPort2, converting
(1: ConvertToSysZo and not ExtZoMatch), SysZo (ohms), then per parameter in
the order S11, S21, S12, S22: length (m), delay (s), loss (dB per sqrt(GHz)).

A point row: frequency (Hz); the corrected S11, S21, S12, S22; the port-1
and the port-2 fixture network S11, S21, S12, S22; per parameter in the
order S11, S21, S12, S22 its table delay (s) and table loss (dB). Complex
values as real and imaginary pairs.

OUTPUT: one row per point, S11, S21, S12, S22 as pairs; parameters the loop
does not report are 0.
"""
import contextlib
import io
import sys
import warnings

import numpy as np

if "complex" not in np.__dict__:  # Debian's scikit-rf 0.15 still says np.complex
    np.complex = complex

with contextlib.redirect_stdout(io.StringIO()):
    import skrf as rf

warnings.simplefilter("ignore")

P = ("S11", "S21", "S12", "S22")
PLACEHOLDER = 1e-6


def network(f, s11, s21, s12, s22):
    s = np.array([[[s11, s12], [s21, s22]]], dtype=complex)
    return rf.Network(frequency=rf.Frequency.from_f([f], unit="hz"), s=s, z0=50)


def extended(v, f, factor, delay, loss_db):
    """Port extension: the point turned by -f * (factor * delay) * 360
    degrees (factor -2 for a reflection, -1 for a transmission: the delay of
    the extension is taken out), then a gain of 10^(L/20)."""
    if delay is not None:
        v = v * np.exp(-2j * np.pi * f * factor * delay)
    if loss_db is not None:
        v = v * 10 ** (loss_db / 20)
    return v


def main():
    kind, src, dst = sys.argv[1:4]
    with open(src) as fh:
        settings = [float(x) for x in fh.readline().split()]
        rows = np.loadtxt(fh, ndmin=2)
    mode, dembed_on, port1, port2, converting, zo = settings[:6]
    ext = {p: settings[6 + 3 * i:9 + 3 * i] for i, p in enumerate(P)}  # length, delay, loss
    out = []
    for row in rows:
        f = row[0]
        c = row[1::2] + 1j * row[2::2]
        s = dict(zip(P, c[0:4]))
        fix1, fix2 = c[4:8], c[8:12]
        reals = row[25:]
        table = {p: (reals[2 * i], reals[2 * i + 1]) for i, p in enumerate(P)}

        def ext_of(p, delay_gate, loss_gate, tables, reflection):
            length, delay, loss = ext[p]
            factor = -2 if reflection else -1
            use_table = tables and mode == 1
            d = (table[p][0] if use_table else delay) if delay_gate else None
            if loss_gate:
                times = 2 if reflection else 1
                lo = times * (table[p][1] if use_table else loss * np.sqrt(f / 1e9))
            else:
                lo = None
            return extended(s[p], f, factor, d, lo)

        L = {p: ext[p][0] != 0 for p in P}
        loss_set = {p: ext[p][2] != 0 for p in P}
        if kind == "S11":
            s["S11"] = ext_of("S11", L["S11"], L["S11"], True, True)
            reported = ("S11",)
            measured = {"S11": s["S11"], "S21": 1, "S12": 0, "S22": 0}
            deembed_ok = port1 == 1
            holders = {"S21": PLACEHOLDER, "S12": PLACEHOLDER, "S22": PLACEHOLDER}
        elif kind == "S21":
            # No table variant; the loss whenever RefPlaneS21 is set.
            s["S21"] = ext_of("S21", L["S21"], loss_set["S21"], False, False)
            reported = ("S21",)
            measured = {"S11": 0, "S21": s["S21"], "S12": 0, "S22": 0}
            deembed_ok = True
            holders = {"S11": PLACEHOLDER, "S12": PLACEHOLDER + 1j * PLACEHOLDER,
                       "S22": PLACEHOLDER}
        elif kind == "S121":
            s["S11"] = ext_of("S11", L["S11"], L["S11"], True, True)
            s["S21"] = ext_of("S21", L["S21"], L["S21"], True, False)
            reported = ("S11", "S21")
            measured = {"S11": s["S11"], "S21": s["S21"], "S12": 0, "S22": 0}
            deembed_ok = True
            holders = {"S12": PLACEHOLDER, "S22": PLACEHOLDER}
        else:
            s["S21"] = ext_of("S21", L["S21"], loss_set["S21"], True, False)
            s["S12"] = ext_of("S12", L["S12"], loss_set["S12"], True, False)
            s["S11"] = ext_of("S11", L["S11"], L["S11"], True, True)
            s["S22"] = ext_of("S22", L["S22"], loss_set["S22"], True, True)
            reported = P
            measured = dict(s)
            deembed_ok = True
            holders = {}

        if dembed_on == 1 and deembed_ok:
            m = network(f, measured["S11"], measured["S21"], measured["S12"], measured["S22"])
            if port1 == 1:
                m = network(f, *fix1).inv ** m
            if port2 == 1 and kind != "S11":  # the reflection loop never applies port 2
                m = m ** network(f, *fix2).inv
            got = {"S11": m.s[0, 0, 0], "S21": m.s[0, 1, 0], "S12": m.s[0, 0, 1],
                   "S22": m.s[0, 1, 1]}
            for p in reported:
                s[p] = got[p]

        if converting == 1:
            vals = {p: (s[p] if p in reported else holders[p]) for p in P}
            n = network(f, vals["S11"], vals["S21"], vals["S12"], vals["S22"])
            n.renormalize(zo)
            conv = {"S11": n.s[0, 0, 0], "S21": n.s[0, 1, 0], "S12": n.s[0, 0, 1],
                    "S22": n.s[0, 1, 1]}
            for p in reported:
                s[p] = conv[p]

        vals = []
        for p in P:
            v = s[p] if p in reported else 0
            vals += [np.real(v), np.imag(v)]
        out.append(vals)
    np.savetxt(dst, np.array(out), fmt="%.17g")


if __name__ == "__main__":
    main()
