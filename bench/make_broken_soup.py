# A broken soup from a binary STL: triangles shuffled, 10 % flipped, small holes (faces
# removed around random vertices), 1 % of the faces repeated; written as binary STL.
#
#   make_broken_soup.py in.stl out.stl
#
# Each hole is the six faces whose first corner lies nearest a random face's first
# corner. They are found in a grid of cells of a few edge lengths: only the faces in
# the 27 cells around a centre are measured, unless those cannot settle the six (a tie
# at the sixth, or the sixth farther than a cell), when every face is, as the plain
# search did. The output is the same for the same input either way.
import sys
import numpy as np

src, dst = sys.argv[1], sys.argv[2]
rng = np.random.default_rng(1)
data = np.fromfile(src, dtype=np.uint8)
n = int(np.frombuffer(data, dtype='<u4', count=1, offset=80)[0])
rec = np.dtype([('n', '<f4', 3), ('v', '<f4', (3, 3)), ('a', '<u2')])
tri = np.frombuffer(data, dtype=rec, count=n, offset=84).copy()
del data
k = max(1, n // 20000)
centres = tri['v'][rng.choice(n, k, replace=False), 0]
c0 = np.ascontiguousarray(tri['v'][:, 0])


def nearest_six_everywhere(c):
    d = np.linalg.norm(c0 - c, axis=1)
    return np.argsort(d)[:6]


def grid_search():
    """Yields the faces of each hole, or None when the grid cannot be used at all."""
    if not np.isfinite(c0).all():
        return None
    sample = tri['v'][:: max(1, n // 100000)]
    edge = np.median(np.linalg.norm(sample[:, 1] - sample[:, 0], axis=1))
    low = c0.min(axis=0).astype(np.float64)
    extent = c0.max(axis=0).astype(np.float64) - low
    h = 3.0 * float(edge)
    if not np.isfinite(h) or h <= 0.0:
        return None
    dims = np.floor(extent / h).astype(np.int64) + 3
    if float(np.prod(dims.astype(np.float64))) > 2.0 ** 62:
        return None

    def cell_of(points):
        return np.floor((points.astype(np.float64) - low) / h).astype(np.int64) + 1

    def key(cells):
        return (cells[..., 0] * dims[1] + cells[..., 1]) * dims[2] + cells[..., 2]

    keys = key(cell_of(c0))
    order = np.argsort(keys, kind='stable')
    sorted_keys = keys[order]
    del keys
    offsets = np.array([(a, b, c) for a in (-1, 0, 1) for b in (-1, 0, 1) for c in (-1, 0, 1)])
    around = key(cell_of(centres)[:, None, :] + offsets[None, :, :])
    begin = np.searchsorted(sorted_keys, around, side='left')
    end = np.searchsorted(sorted_keys, around, side='right')
    holes = []
    for i, c in enumerate(centres):
        candidates = np.concatenate([order[b:e] for b, e in zip(begin[i], end[i])])
        d = np.linalg.norm(c0[candidates] - c, axis=1)
        by = np.argsort(d)
        # Every face outside the 27 cells lies at least a cell's width away.
        settled = (len(d) >= 6 and d[by[5]] < 0.99 * h
                   and (len(d) == 6 or d[by[5]] < d[by[6]]))
        holes.append(candidates[by[:6]] if settled else nearest_six_everywhere(c))
    return holes


holes = grid_search()
if holes is None:
    holes = [nearest_six_everywhere(c) for c in centres]
keep = np.ones(n, bool)
for faces in holes:
    keep[faces] = False
del c0
tri = tri[keep]
dup = tri[rng.choice(len(tri), len(tri) // 100, replace=False)]
tri = np.concatenate([tri, dup])
del dup
flip = rng.random(len(tri)) < 0.1
tri['v'][flip] = tri['v'][flip][:, ::-1]
tri = tri[rng.permutation(len(tri))]
with open(dst, 'wb') as f:
    f.write(b'broken soup'.ljust(80, b' '))
    f.write(np.uint32(len(tri)).tobytes())
    tri.tofile(f)
print(dst, len(tri), 'triangles')
