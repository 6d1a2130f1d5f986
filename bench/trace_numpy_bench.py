#!/usr/bin/python3
"""numpy counterparts of bench_trace.cpp on the same data.

FormatFourTraces: dB, phase (single precision), group delay in ns and SWR of
four 10001-point traces. TimeDomainTransform4096: DC term, Kaiser window,
the real inverse transform (numpy's FFT, with 2 pi) and the running sum,
N = 8192. The window's weights are computed once and kept, as ours keeps
them between sweeps (they depend only on the order and the size). Prints
microseconds per run (the best of 20 repeats, in process CPU time and in wall
time); with --json FILE also writes {"FormatFourTraces": us, ...} (CPU time)
and {"FormatFourTraces_wall": us, ...} for scripts/bench.
"""
import argparse
import json
import time
import timeit

import numpy as np

POINTS = 10001


def traces():
    i = np.arange(POINTS)
    th = 2 * np.pi * i / POINTS
    out = []
    for p in range(4):
        mag = 0.2 + 0.15 * (p + 1) * (1 + np.cos(3 * th)) / 2
        out.append(mag * np.exp(-1j * (p + 1) * 40 * th))
    return out


def format_four(z, freq_step=6e5):
    db = 20 * np.log10(np.maximum(np.abs(z[0]), 1e-11))
    phase = np.angle(z[1], deg=True).astype(np.float32)
    ph = np.angle(z[2], deg=True).astype(np.float32).astype(np.float64)
    d = ph[:-1] - ph[1:]
    d = np.where(d > 180, d - 360, d)
    d = np.where(d < -180, d + 360, d)
    gd = np.empty(POINTS)
    gd[1:] = d / 57.295775 / (freq_step * 6.2831853) / 1e-9
    gd[0] = gd[1]
    g = np.minimum(np.abs(z[3]).astype(np.float32), np.float32(0.99))
    swr = ((1 + g) / (1 - g)).astype(np.float32)
    return db, phase, gd, swr


def td_input():
    k = np.arange(1, 4097)
    w = 2 * np.pi * k * 1.4648e6
    return 0.5 * np.exp(-1j * w * 35e-9) - 0.3 * np.exp(-1j * w * 85e-9)


def kaiser_weights(H=4096, beta=5.0):
    k = np.arange(H + 1)
    return np.i0(beta * np.sqrt(1 - (k / H) ** 2)) / np.i0(beta)


def td_transform(x, weights):
    H = len(weights) - 1
    N = 2 * H
    spec = np.empty(H + 1, dtype=complex)
    spec[1:] = x
    spec[0] = np.clip(3 * x[0].real - 3 * x[1].real + x[2].real, -1, 1)
    spec *= weights
    impulse = np.fft.irfft(spec, N)  # (1/N) sum with the Hermitian half
    return np.cumsum(impulse)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--json")
    args = ap.parse_args()
    z = traces()
    x = td_input()
    weights = kaiser_weights()
    results = {}
    for name, fn in (("FormatFourTraces", lambda: format_four(z)),
                     ("TimeDomainTransform4096", lambda: td_transform(x, weights))):
        # The best of many short repeats: on a busy machine most repeats
        # share the core's caches with others, and the best is the one that
        # two runs agree on.
        runs = 100
        cpu = min(timeit.repeat(fn, timer=time.process_time, number=runs, repeat=20)) / runs
        wall = min(timeit.repeat(fn, timer=time.perf_counter, number=runs, repeat=20)) / runs
        results[name] = cpu * 1e6
        results[name + "_wall"] = wall * 1e6
        print(f"numpy {name:26s} {cpu * 1e6:10.1f} us CPU {wall * 1e6:10.1f} us wall")
    if args.json:
        with open(args.json, "w") as f:
            json.dump(results, f)


if __name__ == "__main__":
    main()
