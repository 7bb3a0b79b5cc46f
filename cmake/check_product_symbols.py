#!/usr/bin/env python3
"""Fails when a product program carries code of the test tree.

    check_product_symbols.py --nm NM --build-dir DIR PROGRAM...

The symbols a product may not define are the strong definitions of every
object compiled for the test tree (DIR/tests/**/*.o: the suites, their
fixtures, the recording fakes and the fakes generated from the facade
tables), less those that an object of the product tree (any object outside
DIR/tests, DIR/bench and DIR/fuzz) defines too: a fake that stands for a
real function has the real function's name, and a program that links the
real module rightly defines it; every program has its own main. The objects are read as compiled, before
the fake libraries' definitions were made weak, so that inline functions and
template instances (weak in every object) never count.

Each program's defined symbols (nm) are checked against that set; the first
few offenders are printed with the test object that defines them. Exit 0
when every program is clean, 1 when one is not, 2 for a usage error.
"""

import argparse
import os
import subprocess
import sys

STRONG = set("TDBRGS")
DEFINED = set("TtDdBbRrGgSsVvWwiu")


def nm_symbols(nm, path, kinds, extern_only):
    """{symbol: type} of the definitions of one file, of the given types."""
    args = [nm, "--defined-only", "--format=posix"]
    if extern_only:
        args.append("-g")
    out = subprocess.run(args + [path], check=True, capture_output=True, text=True).stdout
    found = {}
    for line in out.splitlines():
        parts = line.split()
        # "name type value size" (objects), "archive[member]:" headers skipped
        if len(parts) >= 2 and len(parts[1]) == 1 and parts[1] in kinds:
            found[parts[0]] = parts[1]
    return found


def walk(root, suffix, skip=()):
    for folder, dirs, files in os.walk(root):
        dirs[:] = [d for d in dirs if os.path.join(folder, d) not in skip]
        for name in files:
            if name.endswith(suffix):
                yield os.path.join(folder, name)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--nm", default="nm")
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("programs", nargs="+")
    args = parser.parse_args()

    build = os.path.abspath(args.build_dir)
    tests = os.path.join(build, "tests")
    if not os.path.isdir(tests):
        print(f"check_product_symbols: no test tree under {build}", file=sys.stderr)
        return 2

    # Strong definitions of the test tree's objects: symbol -> defining object.
    test_defined = {}
    for obj in walk(tests, ".o"):
        for sym in nm_symbols(args.nm, obj, STRONG, True):
            test_defined.setdefault(sym, os.path.relpath(obj, build))
    if not test_defined:
        print("check_product_symbols: the test tree defines nothing (not built?)", file=sys.stderr)
        return 2

    # Everything the product tree's objects define.
    skip = {tests, os.path.join(build, "bench"), os.path.join(build, "fuzz")}
    product_defined = set()
    for obj in walk(build, ".o", skip):
        product_defined.update(nm_symbols(args.nm, obj, DEFINED, True))
    forbidden = {s: o for s, o in test_defined.items() if s not in product_defined}

    status = 0
    for program in args.programs:
        if not os.path.isfile(program):
            print(f"check_product_symbols: {program}: no such program", file=sys.stderr)
            status = 1
            continue
        found = sorted(s for s in nm_symbols(args.nm, program, DEFINED, False) if s in forbidden)
        if found:
            status = 1
            print(f"{program}: {len(found)} symbols defined by the test tree, e.g.:")
            for sym in found[:12]:
                print(f"  {sym}  ({forbidden[sym]})")
        else:
            print(f"{program}: clean")
    return status


if __name__ == "__main__":
    sys.exit(main())
