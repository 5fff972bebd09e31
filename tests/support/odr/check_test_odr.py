#!/usr/bin/env python3
"""Finds one-definition-rule clashes in the test programs.

Every topic of an area is linked into one program, so two test files that define the
same inline function or class member with different bodies (say a fixture helper, or a
struct outside an anonymous namespace) are silently merged by the linker: one file's
tests then run the other's code. A weak symbol defined with different sizes in two
objects of one program is such a clash. (Only objects of one program are compared: the libraries are built with other
optimisation flags, so their copies of an inline function differ in size anyway.)

usage: check_test_odr.py <tests build folder>
"""
import collections
import os
import subprocess
import sys


def objects_under(folder):
    for root, _, files in os.walk(folder):
        for name in files:
            if name.endswith(".o"):
                yield os.path.join(root, name)


def weak_symbols(path):
    out = subprocess.run(["nm", "-S", "--defined-only", path], capture_output=True, text=True, check=True).stdout
    for line in out.splitlines():
        parts = line.split()
        # value size type name; weak and unique symbols are the ones the linker merges.
        if len(parts) == 4 and parts[2] in ("W", "V", "u"):
            yield parts[3], int(parts[1], 16)


def demangle(names):
    out = subprocess.run(["c++filt"], input="\n".join(names), capture_output=True, text=True, check=True).stdout
    return out.splitlines()


def main():
    tests_folder = sys.argv[1]
    clashes = []
    programs = sorted(d for d in os.listdir(os.path.join(tests_folder, "CMakeFiles"))
                      if d.startswith("test_") and d.endswith(".dir"))
    for program in programs:
        defined = collections.defaultdict(dict)
        for path in objects_under(os.path.join(tests_folder, "CMakeFiles", program)):
            for name, size in weak_symbols(path):
                defined[name].setdefault(size, path)
        for name, sizes in defined.items():
            if len(sizes) > 1:
                clashes.append((program[:-4], name, sizes))

    if not clashes:
        print("no clashing definitions in %d test programs" % len(programs))
        return 0
    readable = demangle([name for _, name, _ in clashes])
    for (program, _, sizes), name in zip(clashes, readable):
        where = ", ".join("%s (%d bytes)" % (os.path.relpath(p, tests_folder), s) for s, p in sorted(sizes.items()))
        print("%s: %s is defined differently: %s" % (program, name, where))
    print("%d clashing definitions: give test-only helpers internal linkage (an anonymous namespace)" % len(clashes))
    return 1


if __name__ == "__main__":
    sys.exit(main())
