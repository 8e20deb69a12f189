#!/usr/bin/python3
"""The repair battery: shapes whose true surface is known, damaged one way at a time and
mixed, repaired by polymend, by CGAL's polygon mesh processing (bench/cgal_repair) and by
admesh where they are installed, and judged by this script alone: after joining vertices
at the same position, closed, manifold and oriented, the signed volume against the
truth, the largest and mean distance of the result's vertices and face centres to the
true surface, and the number of shells. It asserts nothing; it prints a table and the
pass counts.

  bench/repair_truth.py POLYMEND [CGAL_REPAIR] [--keep DIR]
"""
import os
import shutil
import subprocess
import sys
import tempfile
import zlib

import numpy as np

# Shapes --------------------------------------------------------------------------------


def icosphere(level):
    t = (1 + 5 ** 0.5) / 2
    v = [(-1, t, 0), (1, t, 0), (-1, -t, 0), (1, -t, 0), (0, -1, t), (0, 1, t), (0, -1, -t),
         (0, 1, -t), (t, 0, -1), (t, 0, 1), (-t, 0, -1), (-t, 0, 1)]
    f = [(0, 11, 5), (0, 5, 1), (0, 1, 7), (0, 7, 10), (0, 10, 11), (1, 5, 9), (5, 11, 4),
         (11, 10, 2), (10, 7, 6), (7, 1, 8), (3, 9, 4), (3, 4, 2), (3, 2, 6), (3, 6, 8),
         (3, 8, 9), (4, 9, 5), (2, 4, 11), (6, 2, 10), (8, 6, 7), (9, 8, 1)]
    v = [np.array(p, float) / np.linalg.norm(p) for p in v]
    for _ in range(level):
        mid = {}

        def middle(a, b):
            key = (min(a, b), max(a, b))
            if key not in mid:
                p = v[a] + v[b]
                v.append(p / np.linalg.norm(p))
                mid[key] = len(v) - 1
            return mid[key]
        nf = []
        for a, b, c in f:
            ab, bc, ca = middle(a, b), middle(b, c), middle(c, a)
            nf += [(a, ab, ca), (b, bc, ab), (c, ca, bc), (ab, bc, ca)]
        f = nf
    return np.array(v), np.array(f)


def torus(big, small, nu, nv):
    u = np.linspace(0, 2 * np.pi, nu, endpoint=False)
    w = np.linspace(0, 2 * np.pi, nv, endpoint=False)
    uu, ww = np.meshgrid(u, w, indexing="ij")
    v = np.stack([(big + small * np.cos(ww)) * np.cos(uu), (big + small * np.cos(ww)) * np.sin(uu),
                  small * np.sin(ww)], -1).reshape(-1, 3)
    f = []
    for i in range(nu):
        for j in range(nv):
            a, b = i * nv + j, ((i + 1) % nu) * nv + j
            c, d = ((i + 1) % nu) * nv + (j + 1) % nv, i * nv + (j + 1) % nv
            f += [(a, b, c), (a, c, d)]
    return v, np.array(f)


def box(half, n, inward=False):
    """A cube of side 2 * half about the origin, each side an n x n grid of triangles."""
    v, f = [], []
    for axis in range(3):
        for sign in (-1, 1):
            base = len(v)
            for i in range(n + 1):
                for j in range(n + 1):
                    p = [0.0, 0.0, 0.0]
                    p[axis] = sign * half
                    p[(axis + 1) % 3] = -half + 2 * half * i / n
                    p[(axis + 2) % 3] = -half + 2 * half * j / n
                    v.append(p)
            for i in range(n):
                for j in range(n):
                    a, b = base + i * (n + 1) + j, base + (i + 1) * (n + 1) + j
                    c, d = b + 1, a + 1
                    tris = [(a, b, c), (a, c, d)] if sign > 0 else [(a, c, b), (a, d, c)]
                    f += [t[::-1] for t in tris] if inward else tris
    v, f = np.array(v), np.array(f)
    # Join the grid points the sides share.
    key = np.round(v * 1e6).astype(np.int64)
    _, first, inverse = np.unique(key, axis=0, return_index=True, return_inverse=True)
    return v[first], inverse.reshape(-1)[f]


def shapes():
    s, sf = icosphere(3)
    t, tf = torus(2.0, 0.6, 48, 24)
    outer, of = box(1.0, 6)
    inner, inf = box(0.5, 3, inward=True)
    cavity = (np.vstack([outer, inner]), np.vstack([of, inf + len(outer)]))
    return [
        ("sphere", s, sf, 4 / 3 * np.pi, 1,
         lambda p: np.abs(np.linalg.norm(p, axis=1) - 1)),
        ("torus", t, tf, 2 * np.pi ** 2 * 2.0 * 0.6 ** 2, 1,
         lambda p: np.abs(np.hypot(np.hypot(p[:, 0], p[:, 1]) - 2.0, p[:, 2]) - 0.6)),
        ("cavity-box", cavity[0], cavity[1], 8 - 1, 2,
         lambda p: np.minimum(box_distance(p, 1.0), box_distance(p, 0.5))),
    ]


def voxels(filled, size):
    """The closed surface of a set of cubes of side `size` (filled[i, j, k] true), centred on
    the origin, each cube side two triangles wound outward. No two cubes may meet along an
    edge alone."""
    v, f = [], []
    n = np.array(filled.shape)
    for i, j, k in zip(*np.nonzero(filled)):
        for axis in range(3):
            for sign in (-1, 1):
                at = [i, j, k]
                at[axis] += sign
                if 0 <= at[axis] < n[axis] and filled[tuple(at)]:
                    continue
                base = len(v)
                for du, dw in ((0, 0), (1, 0), (1, 1), (0, 1)):
                    p = [i, j, k]
                    p[axis] += sign > 0
                    p[(axis + 1) % 3] += du
                    p[(axis + 2) % 3] += dw
                    v.append(p)
                a, b, c, d = base, base + 1, base + 2, base + 3
                f += [(a, b, c), (a, c, d)] if sign > 0 else [(a, c, b), (a, d, c)]
    v = (np.array(v, float) - n / 2) * size
    f = np.array(f)
    key = np.round(v * 1e6).astype(np.int64)
    _, first, inverse = np.unique(key, axis=0, return_index=True, return_inverse=True)
    return v[first], inverse.reshape(-1)[f]


def mesh_distance(v, f):
    """The distance to the surface of the triangles f over v, exactly, for any points."""
    a, b, c = v[f[:, 0]], v[f[:, 1]], v[f[:, 2]]

    def distance(points):
        best = np.full(len(points), np.inf)
        for at in range(0, len(points), 256):
            p = points[at:at + 256, None, :]
            ab, ac, ap = b - a, c - a, p - a
            d1, d2 = np.einsum("ijk,jk->ij", ap, ab), np.einsum("ijk,jk->ij", ap, ac)
            bp = p - b
            d3, d4 = np.einsum("ijk,jk->ij", bp, ab), np.einsum("ijk,jk->ij", bp, ac)
            cp = p - c
            d5, d6 = np.einsum("ijk,jk->ij", cp, ab), np.einsum("ijk,jk->ij", cp, ac)
            va, vb, vc = d3 * d6 - d5 * d4, d5 * d2 - d1 * d6, d1 * d4 - d3 * d2
            with np.errstate(divide="ignore", invalid="ignore"):
                denom = va + vb + vc
                w1, w2 = vb / denom, vc / denom
                q = a + w1[..., None] * ab + w2[..., None] * ac  # inside the face
                t = np.clip(d1 / (d1 - d3), 0, 1)
                e_ab = a + t[..., None] * ab
                t = np.clip(d2 / (d2 - d6), 0, 1)
                e_ac = a + t[..., None] * ac
                t = np.clip((d4 - d3) / ((d4 - d3) + (d5 - d6)), 0, 1)
                e_bc = b + t[..., None] * (c - b)
            # The nearest point is inside the face or on one of its sides.
            inside = (va >= 0) & (vb >= 0) & (vc >= 0) & (denom > 0)
            dist = np.min(np.stack([np.linalg.norm(p - e, axis=2) for e in (e_ab, e_ac, e_bc)]),
                          axis=0)
            dist = np.where(inside, np.linalg.norm(p - q, axis=2), dist)
            best[at:at + 256] = np.minimum(best[at:at + 256], np.nan_to_num(dist, nan=np.inf).min(1))
        return best
    return distance


def more_shapes():
    """Shapes whose truth is their undamaged mesh: stairs (convex and concave creases), a
    plate with two holes through it (genus 2) and a sphere with scan-like noise."""
    steps = np.zeros((9, 3, 9), bool)
    for x in range(9):
        steps[x, :, :3 * (x // 3 + 1)] = True
    plate = np.ones((12, 6, 3), bool)
    plate[2:4, 2:4, :] = False
    plate[8:10, 2:4, :] = False
    n, nf = icosphere(3)
    n = n * (1 + 0.01 * np.random.default_rng(11).uniform(-1, 1, (len(n), 1)))
    out = []
    for name, (v, f) in (("stairs", voxels(steps, 1 / 3)), ("genus-2", voxels(plate, 1 / 3)),
                         ("noisy-sphere", (n, nf))):
        out.append((name, v, f, None, 1, mesh_distance(v, f)))
    return out


def box_distance(p, half):
    q = np.abs(p) - half
    outside = np.linalg.norm(np.maximum(q, 0), axis=1)
    inside = np.minimum(np.max(q, axis=1), 0)
    return np.abs(outside + inside)


# Damage --------------------------------------------------------------------------------


def hole(v, f, rng, size):
    """Drops the `size` faces nearest to a random vertex."""
    centre = v[f[rng.integers(len(f)), 0]]
    d = np.linalg.norm(v[f].mean(1) - centre, axis=1)
    return v, f[np.argsort(d)[size:]]


def damages():
    def flip(v, f, rng, share):
        f = f.copy()
        pick = rng.random(len(f)) < share
        f[pick] = f[pick][:, ::-1]
        return v, f

    def duplicate(v, f, rng):
        return v, np.vstack([f, f[rng.choice(len(f), len(f) // 20, replace=False)]])

    def fin(v, f, rng):
        a, b, _ = f[0]
        tip = (v[a] + v[b]) / 2 + (v[a] + v[b]) * 0.3
        return np.vstack([v, tip]), np.vstack([f, [(a, b, len(v))]])

    def stray(v, f, rng):
        far = v.max(0) * 3
        extra = np.array([far, far + [0.05, 0, 0], far + [0, 0.05, 0]])
        return np.vstack([v, extra]), np.vstack([f, [(len(v), len(v) + 1, len(v) + 2)]])

    def mixed(v, f, rng):
        v, f = hole(v, f, rng, 12)
        v, f = flip(v, f, rng, 0.1)
        return duplicate(v, f, rng)
    return [
        ("clean", lambda v, f, r: (v, f)),
        ("hole-6", lambda v, f, r: hole(v, f, r, 6)),
        ("hole-40", lambda v, f, r: hole(v, f, r, 40)),
        ("flipped-20%", lambda v, f, r: flip(v, f, r, 0.2)),
        ("inside-out", lambda v, f, r: (v, f[:, ::-1])),
        ("inside-out+hole", lambda v, f, r: hole(v, f[:, ::-1], r, 12)),
        ("duplicates", duplicate),
        ("fin", fin),
        ("stray", stray),
        ("mixed", mixed),
    ]


def more_damages():
    """Damage added later; each case draws from a generator of its own, so that the cases
    above keep theirs."""
    def zero_area(v, f, rng):
        """Splits 2 % of the faces' first edges at their midpoints, the two faces there in
        two each, and closes the crack with the face of zero area along it."""
        edges = {}
        for t, (a, b, c) in enumerate(f):
            for x, y, z in ((a, b, c), (b, c, a), (c, a, b)):
                edges[(x, y)] = (t, z)
        used, faces, v = set(), [tuple(t) for t in f], list(v)
        for t in rng.choice(len(f), len(f) // 50, replace=False):
            a, b, c = faces[t]
            if (b, a) not in edges or t in used or edges[(b, a)][0] in used:
                continue
            u, d = edges[(b, a)]
            used.update((t, u))
            m = len(v)
            v.append((v[a] + v[b]) / 2)
            faces[t] = (a, m, c)
            faces[u] = (b, m, d)
            faces += [(m, b, c), (m, a, d)]
        return np.array(v), np.array(faces)

    def jitter(v, f, rng):
        return v + rng.normal(0, 0.002, v.shape), f

    def first_shell_inside_out(v, f, rng):
        parent = np.arange(len(v))

        def find(x):
            while parent[x] != x:
                parent[x] = parent[parent[x]]
                x = parent[x]
            return x
        for a, b, c in f:
            for x, y in ((a, b), (b, c)):
                parent[find(x)] = find(y)
        first = np.array([find(t[0]) == find(f[0][0]) for t in f])
        f = f.copy()
        f[first] = f[first][:, ::-1]
        return v, f
    return [
        ("hole-3", lambda v, f, r: hole(v, f, r, 1)),
        ("hole-200", lambda v, f, r: hole(v, f, r, 200)),
        ("zero-area", zero_area),
        ("jitter", jitter),
        ("one-shell-inside-out", first_shell_inside_out),
    ]


# Files ---------------------------------------------------------------------------------


def write_off(path, v, f):
    with open(path, "w") as out:
        out.write(f"OFF\n{len(v)} {len(f)} 0\n")
        for p in v:
            out.write(f"{p[0]:.9g} {p[1]:.9g} {p[2]:.9g}\n")
        for t in f:
            out.write("3 " + " ".join(str(int(i)) for i in t) + "\n")


def write_stl(path, v, f):
    """Binary STL: every facet its own three vertices, as soups come."""
    rec = np.zeros(len(f), dtype=[("n", "<f4", 3), ("v", "<f4", (3, 3)), ("a", "<u2")])
    rec["v"] = v[f]
    with open(path, "wb") as out:
        out.write(b"repair battery".ljust(80, b" "))
        out.write(np.uint32(len(f)).tobytes())
        out.write(rec.tobytes())


def read_off(path):
    words = open(path).read().split()
    if not words or not words[0].endswith("OFF"):
        return None
    nv, nf = int(words[1]), int(words[2])
    at = 4
    v = np.array(words[at:at + 3 * nv], float).reshape(nv, 3)
    at += 3 * nv
    faces = []
    for _ in range(nf):
        k = int(words[at])
        faces.append([int(x) for x in words[at + 1:at + 1 + k]])
        at += 1 + k
    tris = [(p[0], p[i], p[i + 1]) for p in faces for i in range(1, len(p) - 1)]
    return v, np.array(tris, int).reshape(-1, 3)


# Judging -------------------------------------------------------------------------------


def judge(v, f, volume, shells, distance):
    key = np.round(v, 6)
    _, first, inverse = np.unique(key, axis=0, return_index=True, return_inverse=True)
    f = inverse.reshape(-1)[f]
    v = v[first]
    f = f[(f[:, 0] != f[:, 1]) & (f[:, 1] != f[:, 2]) & (f[:, 0] != f[:, 2])]
    directed = np.concatenate([f[:, [0, 1]], f[:, [1, 2]], f[:, [2, 0]]])
    undirected = np.sort(directed, axis=1)
    _, counts = np.unique(undirected, axis=0, return_counts=True)
    closed = bool(np.all(counts == 2))
    manifold = bool(np.all(counts <= 2))
    _, dcounts = np.unique(directed, axis=0, return_counts=True)
    oriented = bool(np.all(dcounts == 1))
    p = v
    signed = float(np.sum(np.einsum("ij,ij->i", p[f[:, 0]], np.cross(p[f[:, 1]], p[f[:, 2]]))) / 6)
    samples = np.vstack([p[np.unique(f)], p[f].mean(1)])
    d = distance(samples)
    # Shells: connected parts of the face graph through shared vertices.
    parent = np.arange(len(p))

    def find(x):
        while parent[x] != x:
            parent[x] = parent[parent[x]]
            x = parent[x]
        return x
    for a, b, c in f:
        for x, y in ((a, b), (b, c)):
            rx, ry = find(x), find(y)
            if rx != ry:
                parent[rx] = ry
    parts = len({find(x) for x in np.unique(f)})
    error = abs(signed - volume) / volume
    ok = closed and manifold and oriented and error < 0.01 and d.max() < 0.05 and parts == shells
    return {"closed": closed, "manifold": manifold, "oriented": oriented, "volume": signed,
            "error": error, "max": float(d.max()), "mean": float(d.mean()), "parts": parts,
            "ok": ok}


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    keep = sys.argv[sys.argv.index("--keep") + 1] if "--keep" in sys.argv else None
    if keep:
        args.remove(keep)
    polymend = args[0]
    cgal = args[1] if len(args) > 1 else None
    admesh = shutil.which("admesh")
    work = keep or tempfile.mkdtemp(prefix="repair-truth.")
    os.makedirs(work, exist_ok=True)
    tools = [("polymend", lambda i, s, o: [polymend, "-repair", "-convert", i, o])]
    if cgal:
        tools.append(("cgal", lambda i, s, o: [cgal, i, o]))
    if admesh:
        tools.append(("admesh", lambda i, s, o: [admesh, "--write-off=" + o, s]))
    passed = {name: 0 for name, _ in tools}
    total = 0
    print(f"{'case':28} " + " ".join(f"{n:>34}" for n, _ in tools))
    rng = np.random.default_rng(5)
    old_damages, new_damages = damages(), more_damages()
    cases = []
    for shape in shapes():
        cases += [(shape, d, rng, ("clean", "hole-6", "flipped-20%", "mixed")) for d in old_damages]
        cases += [(shape, d, None, ()) for d in new_damages]
    for shape in more_shapes():
        cases += [(shape, d, None, ("mixed",)) for d in old_damages + new_damages]
    for (shape, v, f, _, shells, distance), (damage, make), shared, soups in cases:
        if damage == "one-shell-inside-out" and shells == 1:
            continue  # the same as inside-out
        # The first cases share one generator, as they always did; later ones each have
        # their own.
        r = shared or np.random.default_rng(zlib.crc32(f"{shape}/{damage}".encode()))
        # The truth is the undamaged mesh itself: its volume, and the true surface it
        # samples for the distances.
        volume = judge(v, f, 1.0, shells, distance)["volume"]
        dv, df = make(v, f, r)
        for soup in (False, True):
            if soup and damage not in soups:
                continue
            name = f"{shape}/{damage}" + ("/soup" if soup else "")
            base = os.path.join(work, name.replace("/", "-"))
            if soup:
                perm = r.permutation(len(df))
                sv, sf = dv[df[perm]].reshape(-1, 3), np.arange(3 * len(df)).reshape(-1, 3)
            else:
                sv, sf = dv, df
            write_off(base + ".off", sv, sf)
            write_stl(base + ".stl", dv, df)
            total += 1
            cells = []
            for tool, command in tools:
                out = f"{base}.{tool}.off"
                try:
                    done = subprocess.run(command(base + ".off", base + ".stl", out),
                                          capture_output=True, timeout=120)
                    mesh = read_off(out) if done.returncode == 0 and os.path.exists(out) else None
                except subprocess.TimeoutExpired:
                    mesh = None
                if mesh is None or len(mesh[1]) == 0:
                    cells.append(f"{'failed':>34}")
                    continue
                j = judge(mesh[0], mesh[1], volume, shells, distance)
                passed[tool] += j["ok"]
                flags = ("C" if j["closed"] else "-") + ("M" if j["manifold"] else "-") + \
                        ("O" if j["oriented"] else "-")
                cells.append(f"{'PASS' if j['ok'] else 'fail'} {flags} v{j['error'] * 100:6.2f}% "
                             f"max{j['max']:7.4f} n{j['parts']:3d}")
            print(f"{name:28} " + " ".join(f"{c:>34}" for c in cells), flush=True)
    print("passed: " + ", ".join(f"{t} {n} of {total}" for t, n in passed.items()))
    if not keep:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
