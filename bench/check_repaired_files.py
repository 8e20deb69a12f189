#!/usr/bin/env python3
"""Runs polymend -repair on every mesh file given and judges the result as a slicer sees
it: written to text STL, read back, vertices at the same position joined. Prints one line
per file (closed: no edge of one face; manifold: no edge of more than two faces and no
face without area; outward: closed, every edge run both ways, positive volume; pinch:
vertices whose faces form more than one fan) and a summary. It asserts nothing.

    POLYMEND=build/polymend bench/check_repaired_files.py /usr/share/assimp/models/STL/*.stl
    STEPS="-weld 0 -fill-holes" bench/check_repaired_files.py files...   # other steps
"""
import subprocess, sys, os, tempfile, math
from collections import defaultdict

def read_stl(path):
    tris = []
    cur = []
    with open(path) as f:
        for line in f:
            w = line.split()
            if w and w[0] == 'vertex':
                cur.append(tuple(float(x) for x in w[1:4]))
                if len(cur) == 3:
                    tris.append(cur)
                    cur = []
    return tris

def judge(tris):
    index = {}
    faces = []
    for t in tris:
        faces.append(tuple(index.setdefault(p, len(index)) for p in t))
    pts = [None] * len(index)
    for p, i in index.items():
        pts[i] = p
    zero = 0
    for t in faces:
        a, b, c = (pts[i] for i in t)
        u = [b[k] - a[k] for k in range(3)]
        v = [c[k] - a[k] for k in range(3)]
        n = (u[1]*v[2]-u[2]*v[1], u[2]*v[0]-u[0]*v[2], u[0]*v[1]-u[1]*v[0])
        if len(set(t)) < 3 or n == (0.0, 0.0, 0.0):
            zero += 1
    und = defaultdict(list)
    directed = defaultdict(int)
    for fi, t in enumerate(faces):
        for k in range(3):
            a, b = t[k], t[(k + 1) % 3]
            if a == b:
                continue
            und[(min(a, b), max(a, b))].append(fi)
            directed[(a, b)] += 1
    boundary = sum(1 for e, fs in und.items() if len(fs) == 1)
    singular = sum(1 for e, fs in und.items() if len(fs) > 2)
    misoriented = sum(1 for e, fs in und.items() if len(fs) == 2 and
                      directed[e] != 1)
    # components by shared edges
    parent = list(range(len(faces)))
    def find(x):
        while parent[x] != x:
            parent[x] = parent[parent[x]]
            x = parent[x]
        return x
    for fs in und.values():
        for g in fs[1:]:
            parent[find(g)] = find(fs[0])
    vol = defaultdict(float)
    for fi, t in enumerate(faces):
        a, b, c = (pts[i] for i in t)
        vol[find(fi)] += (a[0]*(b[1]*c[2]-b[2]*c[1]) + a[1]*(b[2]*c[0]-b[0]*c[2]) +
                          a[2]*(b[0]*c[1]-b[1]*c[0])) / 6.0
    # pinch vertices: a vertex whose faces form more than one fan
    vf = defaultdict(list)
    for fi, t in enumerate(faces):
        for v in set(t):
            vf[v].append(fi)
    pinch = 0
    for v, fs in vf.items():
        p = {f: f for f in fs}
        def fd(x):
            while p[x] != x:
                x = p[x]
            return x
        for f in fs:
            t = faces[f]
            for w in t:
                if w == v:
                    continue
                e = (min(v, w), max(v, w))
                for g in und.get(e, []):
                    if g in p:
                        p[fd(g)] = fd(f)
        if len({fd(f) for f in fs}) > 1:
            pinch += 1
    total = sum(vol.values())
    negative = sum(1 for x in vol.values() if x < 0)
    return dict(faces=len(faces), zero=zero, boundary=boundary, singular=singular,
                misoriented=misoriented, components=len(vol), negative=negative,
                volume=total, pinch=pinch)

def main():
    tool = os.environ.get('POLYMEND', 'polymend')
    steps = os.environ.get('STEPS', '-repair').split()
    files = sys.argv[1:]
    counts = defaultdict(int)
    tmp = tempfile.mkdtemp()
    for f in files:
        out = os.path.join(tmp, 'out.stl')
        r = subprocess.run([tool] + steps + ['-ascii', '-convert', f, out],
                           capture_output=True, text=True)
        if r.returncode != 0:
            print(f'{f}: error {r.stderr.strip()}')
            counts['error'] += 1
            continue
        j = judge(read_stl(out))
        closed = j['boundary'] == 0 and j['faces'] > 0
        manifold = j['singular'] == 0 and j['zero'] == 0
        outward = closed and j['misoriented'] == 0 and j['volume'] > 0
        counts['files'] += 1
        counts['closed'] += closed
        counts['manifold'] += manifold
        counts['outward'] += outward
        counts['all'] += closed and manifold and outward
        counts['pinched'] += j['pinch'] > 0
        print(f"{f}: closed={int(closed)} manifold={int(manifold)} outward={int(outward)} "
              + ' '.join(f'{k}={v:.6g}' if isinstance(v, float) else f'{k}={v}'
                         for k, v in j.items()))
    print('summary', ' '.join(f'{k}={v}' for k, v in counts.items()))

main()
