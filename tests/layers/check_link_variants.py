#!/usr/bin/env python3
"""Fails when a component library (libTavrinLink.so, libSynthan.so) took
code from the plain build of a static library that has the component's own
build (lib<name><suffix>.a: _link for TavrinLink, _synthan for Synthan) in the
build tree.

    check_link_variants.py <link map> <build folder> <suffix>
"""
import pathlib
import re
import sys


def main() -> int:
    linkmap = pathlib.Path(sys.argv[1])
    build = pathlib.Path(sys.argv[2])
    suffix = sys.argv[3]
    text = linkmap.read_text(errors="replace")
    variants = {p.name[3:-len(suffix + ".a")] for p in build.rglob(f"lib*{suffix}.a")}
    if not variants:
        print(f"no {suffix} builds of any library under {build}")
        return 1
    # Both linkers name a member as "<path>/lib<name>.a(<object>)".
    taken = set(re.findall(r"lib([A-Za-z0-9_]+)\.a\(", text))
    if not taken:
        print(f"{linkmap} names no static library member")
        return 1
    wrong = sorted(n for n in taken if n in variants)
    for n in wrong:
        print(f"{linkmap.stem} takes code from lib{n}.a, not from its own build lib{n}{suffix}.a")
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
