#!/usr/bin/python3
"""Cycles a point of the AVX-512 block loops on processors this machine is not.

The trace formatting's block loops (rfmath/blockmath.cpp) run the version of
the widest vector unit the processor has; a figure measured here says how
they run on this processor only. This compiles the file as the build does
(its command from the build's compile_commands.json, to assembly), takes the
innermost vector loop of each AVX-512 version and lets llvm-mca's model of
other processors count its cycles: the throughput of its instructions on the
model's ports and dividers, with every load a cache hit. It is a count, not
a measurement: it leaves out the memory, the loop's overhead outside the
innermost loop and the calls around it, so the figures are lower bounds
that compare kernels and versions of them on one model, not seconds.

  bench/vector_model.py [--build DIR] [--source DIR] [--mcpu CPU,...]

--source compiles another checkout's rfmath/blockmath.cpp with the same
command (a commit before a change, for the ratio of the two). The last line
sums the loops of scripts/bench's formatting row (dB, phase, group delay
with its phase, standing-wave ratio, and the values spread into the rows).
"""
import argparse
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

# The formatting row's loops, with how often each runs a point: the group
# delay's trace takes the phase kernel too; three traces spread doubles into
# their rows, the phase trace floats.
FORMAT_MIX = {
    "CdBBlock": 1,
    "PhaseDegBlock": 2,
    "GroupDelayBlock": 1,
    "SwrBlock": 1,
    "SpreadEvenDoubles": 3,
    "SpreadEvenFloats": 1,
}


def llvm_mca():
    for name in ("llvm-mca", "llvm-mca-14"):
        path = shutil.which(name)
        if path:
            return path
    sys.exit("vector_model: llvm-mca not found (Debian package llvm-14)")


def assembly(build, source):
    commands = json.load(open(os.path.join(build, "compile_commands.json")))
    entry = next(e for e in commands if e["file"].endswith("rfmath/blockmath.cpp"))
    args = shlex.split(entry["command"])
    # Drop the object output and the compile-only flag, then ask for text.
    out, skip = [], False
    for a in args:
        if skip:
            skip = False
            continue
        if a == "-o":
            skip = True
            continue
        if a == "-c":
            continue
        out.append(a)
    root = os.path.dirname(os.path.dirname(entry["file"]))
    if source:
        out = [a.replace(root, source) for a in out]
    asm = tempfile.NamedTemporaryFile(suffix=".s", delete=False).name
    subprocess.run(out + ["-S", "-fno-asynchronous-unwind-tables", "-o", asm], check=True,
                   cwd=entry["directory"])
    text = open(asm).read()
    os.unlink(asm)
    return text


def functions(text):
    funcs, cur = {}, None
    for line in text.split("\n"):
        m = re.match(r"^(_Z\S+):$", line)
        if m:
            cur = m.group(1)
            funcs[cur] = []
        elif cur:
            funcs[cur].append(line)
    return funcs


def loops(body):
    """(instructions) of each loop: a label and a later jump back to it."""
    labels = {}
    for i, line in enumerate(body):
        m = re.match(r"^(\.L\w+):", line)
        if m:
            labels[m.group(1)] = i
    for i, line in enumerate(body):
        m = re.match(r"\s+j\w+\s+(\.L\w+)", line)
        if m and labels.get(m.group(1), i) < i:
            seg = [x for x in body[labels[m.group(1)] + 1:i + 1]
                   if x.strip() and not x.strip().startswith(".") and not x.startswith(".L")]
            yield seg


def points_per_iteration(seg):
    # The stores to the arrays (not the stack): eight doubles, eight 64-bit
    # flags or sixteen floats a register.
    count = {"d": 0, "f": 0}
    for x in seg:
        m = re.match(r"\s+(vmovupd|vmovapd|vmovups|vmovaps|vmovdqa64|vmovdqu64)\s+%zmm\d+, (\S+)", x)
        if not m or "(" not in m.group(2) or "%rbp" in m.group(2) or "%rsp" in m.group(2):
            continue
        count["f" if m.group(1) in ("vmovups", "vmovaps") else "d"] += 1
    return max(8 * count["d"], 16 * count["f"])


def cycles(mca, cpu, seg, iterations=400):
    r = subprocess.run([mca, f"-mcpu={cpu}", f"-iterations={iterations}"], input="\n".join(seg) + "\n",
                       capture_output=True, text=True)
    m = re.search(r"Total Cycles:\s+(\d+)", r.stdout)
    if not m:
        sys.exit(f"vector_model: llvm-mca failed: {r.stderr.strip()[:300]}")
    return int(m.group(1)) / iterations


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(os.path.dirname(__file__), "..", "build-bench"))
    ap.add_argument("--source")
    ap.add_argument("--mcpu", default="skylake-avx512,icelake-server")
    args = ap.parse_args()
    mca = llvm_mca()
    cpus = args.mcpu.split(",")
    funcs = functions(assembly(args.build, args.source))
    per_point = {}
    for name, body in funcs.items():
        m = re.match(r"_ZN6rfmathL\d+(\w+?)Avx512E", name)
        if not m or name.endswith(".cold"):
            continue
        kernel = m.group(1)
        # The innermost loop with the most vector work; of two alike (the
        # standing-wave ratio's plain unit and milli-units) the cheaper, the
        # plain unit's, which the formatting row takes.
        found = []
        for seg in loops(body):
            jumps = sum(bool(re.match(r"\s+j", x)) for x in seg)
            pts = points_per_iteration(seg)
            if jumps == 1 and pts:
                found.append((sum("zmm" in x for x in seg), seg, pts))
        if not found:
            continue
        most = max(f[0] for f in found)
        per_point[kernel] = min(([cycles(mca, cpu, seg) / pts for cpu in cpus]
                                 for wide, seg, pts in found if wide >= 0.8 * most),
                                key=lambda c: c[0])
    # An older checkout formed the decibels in two loops.
    if "CdBBlock" not in per_point and {"CMagBlock", "Decibels"} <= per_point.keys():
        per_point["CdBBlock"] = [a + b for a, b in zip(per_point["CMagBlock"], per_point["Decibels"])]
    print(f"{'AVX-512 loop':20s}" + "".join(f"{cpu + ' cyc/pt':>26s}" for cpu in cpus))
    for kernel, c in sorted(per_point.items()):
        print(f"{kernel:20s}" + "".join(f"{v:26.2f}" for v in c))
    total = [sum(per_point.get(k, [0] * len(cpus))[i] * n for k, n in FORMAT_MIX.items())
             for i in range(len(cpus))]
    missing = [k for k in FORMAT_MIX if k not in per_point]
    print(f"{'format 4 traces':20s}" + "".join(f"{v:26.2f}" for v in total) +
          (f"   (no such loop: {', '.join(missing)})" if missing else ""))


if __name__ == "__main__":
    main()
