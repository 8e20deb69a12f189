#!/usr/bin/python3
# open3d_decimate: the quadric decimation of Open3D, timed, for bench/run_decimate.sh only.
#   open3d_decimate.py in.off TRIANGLES out.ply
import sys
import time

import open3d as o3d

mesh = o3d.io.read_triangle_mesh(sys.argv[1])
start = time.perf_counter()
result = mesh.simplify_quadric_decimation(int(sys.argv[2]))
seconds = time.perf_counter() - start
print(f"open3d {seconds:.3f} s {len(result.triangles)} faces")
o3d.io.write_triangle_mesh(sys.argv[3], result, write_ascii=False)
