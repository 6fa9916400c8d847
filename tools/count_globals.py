#!/usr/bin/env python3
"""Counts the mutable namespace-scope variables of each library of a build:
data and bss symbols (nm types b B d D) of the folder's archive, without
function-local statics, compiler-made symbols or names that start with k
followed by a capital (constants the compiler could not put in read-only
data).  Usage: count_globals.py BUILD-DIR [-v]"""
import re, subprocess, sys
build = sys.argv[1]
verbose = '-v' in sys.argv
folders = "platform console util engine formats screen services menu entry lists records app exchange sync".split()
total = 0
for folder in folders:
    try:
        out = subprocess.run(['nm', '-A', '-C', f'{build}/libqv_{folder}.a'], capture_output=True, text=True).stdout
    except FileNotFoundError:
        continue
    names = set()
    for line in out.splitlines():
        m = re.match(r'^(\S+?):\s*[0-9a-f]+ ([bBdD]) (.*)$', line)
        if not m: continue
        obj, _, name = m.groups()
        if any(w in name for w in ('guard variable', 'vtable', 'typeinfo', 'VTT')): continue
        stripped = name.replace('(anonymous namespace)', 'ANON')
        if ')::' in stripped: continue           # a function's local static
        last = stripped.split('::')[-1]
        if re.match(r'k[A-Z]', last): continue   # a constant
        names.add((obj.split(':')[-1], name))
    if not out: continue
    total += len(names)
    print(f"{folder:10s} {len(names)}")
    if verbose:
        for o, n in sorted(names): print("    ", o, n)
print(f"{'total':10s} {total}")
