#!/usr/bin/env python3
# Writes the simple case mapping tables of UnicodeCase.cpp from Python's Unicode database.
# A code point whose full mapping is one character maps to it; the few characters whose simple
# mapping differs from a one-character full mapping are listed by hand below.
import sys
def simple(cp, upper):
    c = chr(cp)
    m = c.upper() if upper else c.lower()
    if len(m) == 1: return ord(m)
    if not upper and cp == 0x130: return 0x69
    if upper:
        for lo, hi in ((0x1F80,0x1F88),(0x1F90,0x1F98),(0x1FA0,0x1FA8)):
            if lo <= cp < lo+8: return hi + (cp-lo)
        fixes = {0x1FB3:0x1FBC,0x1FC3:0x1FCC,0x1FF3:0x1FFC}
        if cp in fixes: return fixes[cp]
    return cp
def ranges(upper):
    pairs = [(cp, simple(cp, upper)) for cp in range(0x110000) if simple(cp, upper) != cp and not (0xD800<=cp<0xE000)]
    out = []  # first,last,delta,stride
    for cp, m in pairs:
        d = m - cp
        if out:
            f,l,dd,s = out[-1]
            if dd == d and ((s in (0,1) and cp == l+1 and (s==1 or l==f)) ):
                out[-1] = [f,cp,d,1]; continue
            if dd == d and (s in (0,2)) and cp == l+2:
                out[-1] = [f,cp,d,2]; continue
        out.append([cp,cp,d,0])
    return out
for name, up in (("kToUpper", True), ("kToLower", False)):
    r = ranges(up)
    print(f"// {len(r)} ranges", file=sys.stderr)
    print(f"constexpr CaseRange {name}[] = {{")
    for f,l,d,s in r:
        print(f"    {{0x{f:04X}, 0x{l:04X}, {d}, {max(s,1)}}},")
    print("};")
