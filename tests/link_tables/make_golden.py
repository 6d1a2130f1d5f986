#!/usr/bin/python3
"""Writes download_201.golden: the bytes a 201-point sweep table download
puts on the link, computed here independently of the C++ code, from the
program's documented word rules, for the EEPROM content that
test_pointtable.cpp (GoldenContent) builds with the same formulas; and
level_words.golden: the level words of that content at frequencies on, just
below and just above every levelling frequency, where the interpolation
fraction is a hair below 0 or the index has already stepped up.

Run once with Debian's python3 (numpy for the single-precision steps):
    /usr/bin/python3 tests/link_tables/make_golden.py
It first checks itself against the documented worked values and stops if
any of them is not reproduced.
"""
import math
import os
import sys

import numpy as np

F32 = np.float32
FREF = 335544320.0

# ---------------------------------------------------------------- scenario
START = 300000.0
STEP = 29998499.0
COUNT = 201
IF_OFFSET = 1337500.0
LEVEL = F32(5.0)
IFBW = 4
MODE_FLAGS = (0, 1)

VCO_SCALE = [41943040.0, 67108864.0, 41943040.0, 66708864.0]  # RF dir, RF div, LO dir, LO div
VCO_OFFSET = [0, -3000000, 2000000, -1000000]


def level_point_frequency(i):
    if i <= 4:
        return i * 100e3 + 200e3
    if i <= 9:
        return math.ldexp(1e6, i - 5)
    return ((i - 10) * 50.0 + 50) * 1e6


def golden_vco_entry_bytes(t, k):
    fv = 3100000000 - 16350000 * k + 25000 * k * k + VCO_OFFSET[t]
    v = float(fv) * 256 / VCO_SCALE[t] - 12800
    mag = min(math.floor(abs(v) + 0.5), 0x7FFFF)
    return [(8 if v < 0 else 0) | (mag >> 16), (mag >> 8) & 0xFF, mag & 0xFF]


def golden_level_record(i):
    """Record i of the levelling table as its 180 stored bytes."""
    f = int(level_point_frequency(i))
    top = 1100 - (120 * f) // 10**9
    att = 2 * (i % 3)
    out = []
    for j in range(36):
        centi = top - 100 * j - (j * j) // 4
        dac = 100 + 15 * j
        mag = min(abs(centi), 0x7FFF)
        out += [(0x80 if centi < 0 else 0) | (mag >> 8), mag & 0xFF, dac >> 8, dac & 0xFF, att]
    return bytes(out)


# ------------------------------------------------------ the host's tables
def decode_vco_entry(b, scale):
    b1 = b[0] if len(b) > 0 else 0
    b2 = b[1] if len(b) > 1 else 0
    b3 = b[2] if len(b) > 2 else 0
    mag = (b1 & 7) * 65536 + b2 * 256 + b3
    units = 12800.0 - mag if b1 & 8 else 12800.0 + mag
    return units * scale / 256


VCO = [[decode_vco_entry(golden_vco_entry_bytes(t, k), VCO_SCALE[t]) for k in range(128)]
       for t in range(4)]
LEVELING = b"".join(golden_level_record(i) for i in range(1, 130))

# Track state of the two synthesizers.
track = {s: dict(band=0, band_prev=0, r=0, r_prev=0, n=0, n_prev=0, gain=0) for s in ("RF", "LO")}


def reset_band_tracking():
    for s in ("RF", "LO"):
        t = track[s]
        t["band"] = 0
        t["band_prev"] = -1
        t["r"] = 0
        t["r_prev"] = -1
        t["gain"] = -1
    track["RF"]["n"] = 0
    track["RF"]["n_prev"] = -1


def vco_gain_value(fv):
    g = max(fv, 1.5e9)
    v = (g - 1.5e9) / 2e8 * 0.1143
    v = min(v, 0.8)
    return F32(v + 1.2)


def select_vco_band(fv, divided, which):
    if which == "RF":
        table = VCO[1] if divided else VCO[0]
    else:
        table = VCO[3] if divided else VCO[2]
    i, step, best, result = 64, 32, 1e24, 0.0
    for _ in range(6):
        d = fv - table[i]
        if abs(d) < best:
            best = abs(d)
            result = (i // 32) * 16384.0 + (i % 32) * 256.0
        i = i - step if d > 0 else i + step
        step = round(step / 2)
    return result


# band: (m, R, code, word4, word5)
RF_BANDS = {
    1: (0.5, 8, 0x00, 6184, 14716968), 2: (0.5, 8, 0x10, 6184, 14716968),
    3: (1, 8, 0x20, 563240, 10522664), 4: (2, 5, 0x30, 563240, 4263976),
    5: (4, 5, 0x40, 563240, 2232360), 6: (8, 5, 0x50, 563240, 266280),
    7: (16, 5, 0x60, 563240, 528424), 8: (32, 5, 0x70, 563240, 1052712),
    9: (8, 5, 0x80, 563240, 266280), 10: (8, 5, 0x90, 563240, 266280),
    11: (8, 5, 0xA0, 563240, 266280),
}


def rf_band(f):
    for band, edge in ((1, None), (2, 3e9), (3, 1.5e9), (4, 750e6), (5, 375e6), (6, 187.5e6),
                       (7, 93.75e6), (8, 46.875e6), (9, 3e6), (10, 1e6)):
        if band == 1:
            if f >= 4.24e9:
                return 1
        elif f > edge:
            return band
    return 11 if f >= 300e3 else 0


def lo_band(f):
    for band, edge in ((1, None), (2, 3001337500.0), (3, 1.5e9), (4, 750e6), (5, 375e6),
                       (6, 187.5e6), (7, 93.75e6), (8, 48212500.0), (9, 3e6), (10, 1e6)):
        if band == 1:
            if f >= 4.24e9:
                return 1
        elif f > edge:
            return band
    return 11 if f >= 300e3 else 0


def synth_words(band, f, fs, lo):
    m, r, code, w4, w5 = RF_BANDS[band]
    if lo and band in (6, 9, 10, 11):
        w5 = 2363432
    i = vco_gain_value(f * m)
    k = round(float(i) / 0.02)
    mm = round((float(i) / 8) / 0.005)
    gain = mm * 2**22 + 2**30 + k * 2**15 + k * 2**8 + 72
    fv = fs * m if band <= 8 else (FREF - fs) * 8
    p = FREF / r
    n = math.floor(fv / p)
    frac = (fv / p - n) * 2**24
    edge = 48212500.0 if lo else 46875000.0
    x = fs * m if fs > edge else (FREF - fs) * m
    words = [r * 256.0 + 16, n * 256.0 + 24, float(gain), float(w4), float(w5),
             select_vco_band(x, m > 1, "LO" if lo else "RF") * 256 + 40, frac * 256 + 32]
    return words, code, r, n, gain


def calc_point_registers(f, flo, only_changes):
    w = [0.0] * 17
    rf, lo = track["RF"], track["LO"]
    b = rf_band(f)
    rf["band"] = b
    if b == 2 and rf["band_prev"] != 2:
        w[16] = 4
    words, code, r, n, gain = synth_words(b, f, f, False)
    w[1:8] = words
    w15 = code * 256
    if rf["band"] != rf["band_prev"] or not only_changes:
        w15 |= 256
    rf["r"] = r
    if r != rf["r_prev"] or not only_changes:
        w15 |= 1024
    rf["n"] = n
    if n != rf["n_prev"] or not only_changes:
        w15 |= 2048
    if gain != rf["gain"]:
        w15 |= 512
    rf["gain"] = gain
    w16 = int(w[16])
    if f < 2.7e6:
        w16 |= 1
        if f <= 900e3:
            w16 |= 2
        for xc in (1337500, 891700, 535000, 1190000, 2675000):
            if abs(f - xc) < 20000:
                if f >= xc:
                    flo = flo - (20000 - (f - xc))
                else:
                    flo = flo + (f - xc) + 20000
    b = lo_band(flo)
    lo["band"] = b
    words, code, r, n, gain = synth_words(b, f, flo, True)
    w[8:15] = words
    w15 += code
    if lo["band"] != lo["band_prev"] or not only_changes:
        w15 |= 256
    lo["r"] = r
    if r != lo["r_prev"] or not only_changes:
        w15 |= 1024
    lo["n"] = n
    if n != lo["n_prev"] or not only_changes:
        w15 |= 2048
    if gain != lo["gain"]:
        w15 |= 512
    lo["gain"] = gain
    if not only_changes:
        w15 |= 512
    for s in (rf, lo):
        s["band_prev"], s["r_prev"], s["n_prev"] = s["band"], s["r"], s["n"]
    w[15] = float(w15)
    w[16] = float(w16)
    return w


def level_point_index(f):
    if f < 1e6:
        return min(math.floor((f - 200000) / 100000), 4)
    if f < 50e6:
        s = F32(f / 1e6)
        return min(math.floor(math.log(float(s)) / 0.693147 + 5), 9)
    s = F32(f / 1e6 - 50)
    return math.floor(float(s) / 50 + 10)


def regression_line(ys):
    """Degree-1 least squares through (1, y1), (2, y2), (3, y3): power sums,
    then Gauss elimination with partial pivoting and back substitution."""
    s = [0.0] * 3
    t = [0.0] * 2
    for x, y in zip((1.0, 2.0, 3.0), ys):
        s[0] += 1
        t[0] += y
        p = 1.0
        p = p * x
        s[1] += p
        t[1] += y * p
        p = p * x
        s[2] += p
    a = [[s[0], s[1], t[0]], [s[1], s[2], t[1]]]
    if abs(a[1][0]) > abs(a[0][0]):
        a[0], a[1] = a[1], a[0]
    d = a[1][0] / a[0][0]
    a[1][0] = 0.0
    for k in (1, 2):
        a[1][k] = a[1][k] - a[0][k] * d
    c1 = a[1][2] / a[1][1]
    c0 = (a[0][2] - a[0][1] * c1) / a[0][0]
    return c0, c1


def level_record_to_word(rec, level):
    F = float(level)
    L = [0.0] * 37
    D = [0] * 37
    A = [0] * 37
    for j in range(1, 37):
        c = rec[5 * (j - 1):5 * j]
        mag = ((c[0] & 0x7F) * 256 + c[1]) / 100
        L[j] = -mag if c[0] >= 128 else mag
        D[j] = c[2] * 256 + c[3]
        A[j] = c[4]
    g, h, step, best = 19, 19, 8, F32(1000)
    for _ in range(8):
        e = F32(abs(L[g] - F))
        if e < best:
            best, h = e, g
        g = g - step if F > L[g] else g + step
        step = max(1, step // 2)
        g = min(max(g, 2), 35)
    if F32(abs(L[g] - F)) < best:
        h = g
    c0, c1 = regression_line((L[h - 1], L[h], L[h + 1]))
    if abs(c1) < 0.0001:
        c1 = 0.001
    x = (F - c0) / c1
    v = (x - 1) * 15 + D[h - 1]
    v = math.floor(v + 0.5)
    v = min(max(v, 0), 1000)
    return v + A[h + 1] * 65536


def level_to_dac_word(f, level):
    d = level_point_index(f)
    e = level_point_frequency(d)
    u = 6e9 if d > 128 else level_point_frequency(d + 1)
    h = F32(0)
    if u > e:
        h = min(F32((f - e) / (u - e)), F32(1))  # may be a hair below 0
    if d >= 130:
        d = 129
    assert d >= 1, "no record below 300 kHz"
    w1 = level_record_to_word(LEVELING[180 * (d - 1):180 * d], level)
    if h == 0:
        return w1
    w2 = level_record_to_word(LEVELING[180 * d:180 * (d + 1)], level)
    m = w1 & 0xFFFF
    return (w2 & 0xFFFF0000) + math.floor(float(h) * ((w2 & 0xFFFF) - m)) + m


def set_point_level_words(f, level, w):
    c = level_to_dac_word(f, F32(level))
    a = round(c / 65536)
    if a > 30 or a < 0:
        a = 30
    w[15] = w[15] + (round(a / 2) ^ 15)
    w[16] = float(int(w[16]) | ((c & 0xFFFF) * 16))


def split2(a):
    b1 = math.floor(a / 256)
    b2 = round(a) % 256
    assert 0 <= b1 <= 255
    return [b1, b2]


def split4(a):
    b1 = math.floor(a / 16777216)
    r1 = a - b1 * 16777216
    b2 = math.floor(r1 / 65536)
    r2 = round(r1) % 65536
    out = [b1, b2, r2 // 256, r2 % 256]
    assert all(0 <= b <= 255 for b in out)
    return out


def b3(a):
    return [a >> 16, (a >> 8) & 0xFF, a & 0xFF]


def point_command(address, w):
    out = [ord("B"), 60] + b3(address)
    for k in range(1, 15):
        out += split4(w[k])
    out += split2(w[15]) + split2(w[16])
    return bytes(out)


def download(address, count, start, step, if_offset, level):
    cmds = []
    reset_band_tracking()
    last = 99
    for n in range(count):
        f = start + step * n
        flo = if_offset + f
        w = calc_point_registers(f, flo, n != 0)
        if level == F32(-100.0):
            w[16] = float(int(w[16]) | 0x3E90)
        else:
            lv = F32(3.0) if (level > 3 and f > 4e9) else level
            set_point_level_words(f, lv, w)
        low = int(w[15]) & 0xFF
        w[16] = float(int(w[16]) & 0xFFF7) if low == last else float(int(w[16]) | 8)
        last = low
        cmds.append(point_command(address, w))
        address += 30
    cmds.append(bytes([ord("Y"), ord("A"), 1 if MODE_FLAGS[0] != 0 else 0]))
    cmds.append(bytes([ord("Y"), ord("9"), 1 if MODE_FLAGS[1] == 1 else 0]))
    return cmds


def word_table(points, mode_a, mode_b):
    return bytes([ord("W"), 8, 0, 0, 0, 1] + b3(256) + [points >> 8, points & 0xFF, mode_a, mode_b])


# ------------------------------------------------------ self-checks
def check_worked_values():
    reset_band_tracking()
    w = calc_point_registers(1e9, 1e9 + 1337500, False)
    expect = {1: 1296, 2: 7448, 3: 1231374920, 4: 563240, 5: 4263976, 7: 3445948448,
              8: 1296, 9: 7448, 10: 1231374920, 11: 563240, 12: 4263976, 14: 3617148448,
              15: 0x3F30, 16: 0}
    for k, v in expect.items():
        assert w[k] == v, (k, w[k], v)
    reset_band_tracking()
    w = calc_point_registers(2000000001.0, 2000000001.0 + 1337500, False)
    assert split4(w[7]) == [0xAF, 0x08, 0x00, 0x86], split4(w[7])
    w = calc_point_registers(2000000010.0, 2000000010.0 + 1337500, True)
    assert split4(w[7]) == [0xAF, 0x08, 0x04, 0x20]
    assert list(word_table(201, 0, 4)) == [ord("W"), 8, 0, 0, 0, 1, 0, 1, 0, 0, 201, 0, 4]
    for f, i in ((300e3, 1), (999e3, 4), (1e6, 5), (2e6, 6), (16e6, 9), (49e6, 9), (50e6, 10),
                 (99.9e6, 10), (100e6, 11), (6e9, 129), (6.02e9, 129)):
        assert level_point_index(f) == i, (f, level_point_index(f), i)


LEVEL_WORD_LEVELS = (F32(-20.0), F32(0.0), F32(5.0))
LEVEL_WORD_OFFSETS = (-1000.0, -244.0, -100.0, -1.0, 0.0, 1.0, 244.0)


def level_word_rows():
    """(f, level, word) on, just below and just above every levelling
    frequency from 400 kHz, and at 6.02 GHz."""
    rows = []
    freqs = [level_point_frequency(i) + o for i in range(2, 130) for o in LEVEL_WORD_OFFSETS]
    freqs.append(6.02e9)
    for f in freqs:
        for level in LEVEL_WORD_LEVELS:
            rows.append((f, float(level), level_to_dac_word(f, level)))
    return rows


def main():
    check_worked_values()
    cmds = [word_table(COUNT, 0, IFBW)] + download(256, COUNT, START, STEP, IF_OFFSET, LEVEL)
    here = os.path.dirname(os.path.abspath(__file__))
    path = os.path.join(here, "download_201.golden")
    with open(path, "w", newline="\n") as out:
        out.write("# 201-point sweep table download, one command per line in hex:\n")
        out.write("# \"W\" table, 201 \"B\" records, \"YA\", \"Y9\". Written by make_golden.py;\n")
        out.write("# start 300 kHz, step 29998499 Hz, IF offset 1337500 Hz, 5 dBm, IF bandwidth 4.\n")
        for c in cmds:
            out.write(c.hex().upper() + "\n")
    print("wrote", path, len(cmds), "commands")
    rows = level_word_rows()
    path = os.path.join(here, "level_words.golden")
    with open(path, "w", newline="\n") as out:
        out.write("# Level words of the golden EEPROM content: frequency (Hz), level (dBm),\n")
        out.write("# word (DAC word + attenuation byte x 65536). Written by make_golden.py.\n")
        for f, level, word in rows:
            out.write("%.1f %.1f %d\n" % (f, level, word))
    print("wrote", path, len(rows), "level words")


if __name__ == "__main__":
    sys.exit(main())
