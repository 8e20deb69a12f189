#!/usr/bin/python3
"""The faired holes of bench/README.md: a sphere of latitude bands with the cap above a
height cut off, written as OFF, its hole filled by `polymend -fill-holes` (flat with
`-flat-fill`, then faired), and the volume lost against the whole sphere. The sphere is the
one of tests/ifs/edit/SphereMesh.h, in float coordinates; `cgal_fair_hole BANDS SEGMENTS
CUT_Z` fills the same cut with CGAL.

  bench/faired_caps.py POLYMEND
"""
import os
import subprocess
import sys
import tempfile

import numpy as np

CAPS = [(32, 48, 0.6), (40, 40, 0.8), (30, 60, 0.3), (24, 32, 0.0), (8, 600, 0.3)]


def sphere(bands, segments):
    v = [(0, 0, 1)]
    for i in range(1, bands):
        t = np.pi * i / bands
        for j in range(segments):
            p = 2 * np.pi * j / segments
            v.append((np.sin(t) * np.cos(p), np.sin(t) * np.sin(p), np.cos(t)))
    v.append((0, 0, -1))
    v = np.array(v, np.float32).astype(float)
    south = 1 + (bands - 1) * segments

    def ring(i, j):
        return 1 + (i - 1) * segments + j % segments
    f = [(0, ring(1, j), ring(1, j + 1)) for j in range(segments)]
    for i in range(1, bands - 1):
        for j in range(segments):
            f += [(ring(i, j), ring(i + 1, j), ring(i + 1, j + 1)),
                  (ring(i, j), ring(i + 1, j + 1), ring(i, j + 1))]
    f += [(ring(bands - 1, j), south, ring(bands - 1, j + 1)) for j in range(segments)]
    return v, np.array(f)


def volume(v, f):
    return np.einsum("ij,ij->i", v[f[:, 0]], np.cross(v[f[:, 1]], v[f[:, 2]])).sum() / 6


def read_off(path):
    words = open(path).read().split()
    nv, nf = int(words[1]), int(words[2])
    v = np.array(words[4:4 + 3 * nv], float).reshape(-1, 3)
    at, f = 4 + 3 * nv, []
    for _ in range(nf):
        k = int(words[at])
        f += [(int(words[at + 1]), int(words[at + i]), int(words[at + i + 1])) for i in range(2, k)]
        at += 1 + k
    return v, np.array(f)


def main():
    polymend = sys.argv[1]
    work = tempfile.mkdtemp(prefix="faired-caps.")
    cut, out = os.path.join(work, "cap.off"), os.path.join(work, "filled.off")
    print("bands x segments, cut above z: volume lost flat, faired")
    for bands, segments, z in CAPS:
        v, f = sphere(bands, segments)
        whole = volume(v, f)
        kept = f[~np.all(v[f][:, :, 2] > z, axis=1)]
        with open(cut, "w") as o:
            o.write(f"OFF\n{len(v)} {len(kept)} 0\n")
            o.writelines("%.9g %.9g %.9g\n" % tuple(p) for p in v)
            o.writelines("3 %d %d %d\n" % tuple(t) for t in kept)
        lost = []
        for flat in (["-flat-fill"], []):
            subprocess.run([polymend] + flat + ["-fill-holes", "-convert", cut, out], check=True)
            lost.append(abs(volume(*read_off(out)) - whole) / whole * 100)
        print(f"{bands} x {segments}, {z}: {lost[0]:.3g} %, {lost[1]:.3g} %")
    os.remove(cut)
    os.remove(out)
    os.rmdir(work)


if __name__ == "__main__":
    main()
