# A broken soup from a binary STL: triangles shuffled, 10 % flipped, small holes (faces
# removed around random vertices), 1 % of the faces repeated; written as binary STL.
import sys, numpy as np
src, dst = sys.argv[1], sys.argv[2]
rng = np.random.default_rng(1)
data = np.fromfile(src, dtype=np.uint8)
n = int(np.frombuffer(data[80:84].tobytes(), dtype='<u4')[0])
rec = np.dtype([('n', '<f4', 3), ('v', '<f4', (3, 3)), ('a', '<u2')])
tri = np.frombuffer(data[84:].tobytes(), dtype=rec, count=n).copy()
# holes: drop faces whose first corner lies near one of k random points
k = max(1, n // 20000)
centres = tri['v'][rng.choice(n, k, replace=False), 0]
c0 = tri['v'][:, 0]
keep = np.ones(n, bool)
for c in centres:
    d = np.linalg.norm(c0 - c, axis=1)
    keep[np.argsort(d)[:6]] = False
tri = tri[keep]
dup = tri[rng.choice(len(tri), len(tri) // 100, replace=False)]
tri = np.concatenate([tri, dup])
flip = rng.random(len(tri)) < 0.1
tri['v'][flip] = tri['v'][flip][:, ::-1]
tri = tri[rng.permutation(len(tri))]
with open(dst, 'wb') as f:
    f.write(b'broken soup'.ljust(80, b' '))
    f.write(np.uint32(len(tri)).tobytes())
    f.write(tri.tobytes())
print(dst, len(tri), 'triangles')
