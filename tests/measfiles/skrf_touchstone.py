"""scikit-rf as the oracle of the Touchstone tests.

  read FILE OUT            FILE as scikit-rf reads it, renormalised to 50 ohms
  perport FILE Z1 Z2 OUT   FILE's data taken as referred to Z1 and Z2, renormalised to 50
  write OUT.s2p OUT.s1p    a two-port and a one-port written by scikit-rf

OUT gets one line per frequency: f (Hz), then re im of S11 S21 S12 S22 (two
ports) or of S11 alone, with 17 significant digits.
"""
import os
import sys
import warnings

warnings.filterwarnings("ignore")
import numpy as np  # noqa: E402

# Debian's scikit-rf 0.15 still calls np.complex, an alias that numpy 1.24
# removed; it only ever meant the builtin complex.
if "complex" not in np.__dict__:
    np.complex = complex
import skrf  # noqa: E402


def dump(ntwk, out):
    with open(out, "w") as f:
        for k, fr in enumerate(ntwk.f):
            s = ntwk.s[k]
            if ntwk.nports == 1:
                vals = [s[0, 0]]
            else:
                vals = [s[0, 0], s[1, 0], s[0, 1], s[1, 1]]
            f.write("%.17g" % fr)
            for v in vals:
                f.write(" %.17g %.17g" % (v.real, v.imag))
            f.write("\n")


def main():
    mode = sys.argv[1]
    if mode == "read":
        ntwk = skrf.Network(sys.argv[2])
        ntwk.renormalize(50)
        dump(ntwk, sys.argv[3])
    elif mode == "perport":
        ntwk = skrf.Network(sys.argv[2])
        ntwk.z0 = np.array([float(sys.argv[3]), float(sys.argv[4])])
        ntwk.renormalize(50)
        dump(ntwk, sys.argv[5])
    elif mode == "write":
        rng = np.random.default_rng(20261216)
        freq = skrf.Frequency(1, 3000, 31, "mhz")
        for path, ports in ((sys.argv[2], 2), (sys.argv[3], 1)):
            s = 0.9 * (rng.uniform(-1, 1, (31, ports, ports)) +
                       1j * rng.uniform(-1, 1, (31, ports, ports))) / np.sqrt(2)
            ntwk = skrf.Network(frequency=freq, s=s, z0=50)
            base, _ = os.path.splitext(path)
            ntwk.write_touchstone(base)
            dump(ntwk, path + ".truth")
    else:
        sys.exit("unknown mode " + mode)


if __name__ == "__main__":
    main()
