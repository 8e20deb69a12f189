"""What a Python user expects of the module: keywords, numpy's default dtypes, step
reports and history, exceptions of the built-in kinds, notebook views and type stubs."""
import ast
import builtins
import errno
import html
import json
import os
import pickle
import re
import subprocess
import sys

import numpy as np
import pytest

import polymend

from conftest import open_box


def test_a_script_as_a_python_user_writes_it(tmp_path):
    with pytest.raises(FileNotFoundError) as caught:
        polymend.load("missing.stl")
    assert isinstance(caught.value, polymend.Error)
    assert caught.value.errno == errno.ENOENT and caught.value.filename == "missing.stl"
    assert str(caught.value) == caught.value.phrase == "reading input file"

    rng = np.random.default_rng(3)
    coord = rng.random((10, 3))  # float64 and int64: numpy's defaults
    faces = np.array([[0, 1, 2], [0, 2, 3], [3, 4, 5], [5, 6, 7], [7, 8, 9], [9, 0, 4]])
    mesh = polymend.Mesh(coord=coord, faces=faces)
    assert mesh.coord.dtype == np.float32 and np.array_equal(mesh.coord, coord.astype(np.float32))
    assert np.array_equal(mesh.faces, faces)

    report = mesh.decimate(ratio=0.5)
    assert isinstance(report, dict) and report["step"] == "decimate"
    assert report["faces"][0] == 6 and report["faces"][1] == mesh.number_of_faces
    assert mesh.stats()["steps"] == [report]
    assert mesh.stats()["steps"] == []  # what ran since the last report

    mesh.save(tmp_path / "out.wrl", precision="max")
    assert np.array_equal(polymend.load(tmp_path / "out.wrl").coord, mesh.coord)


def test_step_reports_and_stats_are_the_tools_json(tool, data):
    fixture = os.path.join(data, "edit", "non-manifold.wrl")
    run = tool("-json", "-repair", "-fill-holes", 3, "-stats", "-info", fixture)
    by_tool = [json.loads(line) for line in run.stdout.splitlines()]
    mesh = polymend.load(fixture)
    reports = [mesh.repair(), mesh.fill_holes(max_edges=3)]
    assert reports == by_tool[0]["steps"]
    assert mesh.stats() == by_tool[0]
    info = mesh.stats()
    assert info["steps"] == by_tool[1]["steps"] == []


def signature_names(method):
    """The keyword names a step method's docstring shows: "decimate(ratio, error=...)"."""
    line = next(line for line in method.__doc__.splitlines() if line.startswith(method.__name__))
    inside = line[line.index("(") + 1:line.rindex(")")]
    return [word.split("=")[0].strip() for word in inside.split(",") if word.strip()]


def example_values(option, example):
    words = example.split()
    values = []
    for word in words[words.index(option) + 1:]:
        try:
            values.append(float(word) if "." in word else int(word))
        except ValueError:
            break
    return values


@pytest.mark.parametrize("method", sorted(polymend.STEPS))
def test_keywords_name_the_values_as_positions_do(method):
    option, example = polymend.STEPS[method]
    values = example_values(option, example)
    names = signature_names(getattr(polymend.Mesh, method))
    assert all(name.isidentifier() and name.islower() for name in names), names
    outcomes = []
    for call in (lambda m: getattr(m, method)(*values),
                 lambda m: getattr(m, method)(**dict(zip(names, values))),
                 lambda m: getattr(m, method)(*values[:1], **dict(zip(names[1:], values[1:])))):
        mesh = open_box()
        try:
            call(mesh)
            outcomes.append((mesh.coord.tolist(), mesh.coordIndex.tolist()))
        except polymend.Error as error:  # a step the box does not suit fails alike
            outcomes.append(str(error))
    assert outcomes[1] == outcomes[0] and outcomes[2] == outcomes[0]


BAD_CALLS = [
    ("unknown keyword", lambda m: m.decimate(fraction=0.5), TypeError, "unexpected keyword"),
    ("twice", lambda m: m.decimate(0.5, ratio=0.5), TypeError, "multiple values"),
    ("a gap", lambda m: m.smooth(iterations=2, mu=-0.5), TypeError, "missing argument 'lambda_'"),
    ("missing", lambda m: m.decimate(error=0.1), TypeError, "missing argument 'ratio'"),
    ("out of range", lambda m: m.decimate(ratio=2), polymend.ValueError, "^ratio argument$"),
    ("no value", lambda m: m.weld(), polymend.ValueError, "^distance argument$"),
]


@pytest.mark.parametrize("case,call,error,message", BAD_CALLS, ids=[c[0] for c in BAD_CALLS])
def test_calls_that_do_not_fit_raise(box, case, call, error, message):
    with pytest.raises(error, match=message) as caught:
        call(box)
    if error is polymend.ValueError:
        assert isinstance(caught.value, builtins.ValueError)
        assert f" {caught.value.phrase.split()[0]}: " in caught.value.cause  # the parser's


DTYPES = [np.float16, np.float64, np.longdouble, np.int8, np.int64, np.uint32]
INDEX_DTYPES = [np.int8, np.int16, np.int64, np.uint8, np.uint64]


def test_float_and_integer_dtypes_are_converted():
    rounded = polymend.Mesh(coord=np.array([[2.0**24 + 1, 0.1, 1 / 3]])).coord
    assert rounded.tolist() == [[2.0**24, float(np.float32(0.1)), float(np.float32(1 / 3))]]
    coord = np.array([[0.1, 1 / 3, 100], [-7.0, 1e-3, 3.5], [1, 2, 3]])
    for dtype in DTYPES:
        given = coord.astype(dtype)
        mesh = polymend.Mesh(coord=given, color=given[:, ::-1].copy())
        assert mesh.coord.dtype == np.float32
        assert np.array_equal(mesh.coord, given.astype(np.float32)), dtype  # to nearest
        assert np.array_equal(mesh.color, given[:, ::-1].astype(np.float32)), dtype
    for dtype in INDEX_DTYPES:
        faces = np.array([[0, 1, 2]], dtype)
        mesh = polymend.Mesh(coord=coord, faces=faces, colorIndex=np.array([2, 1, 0], dtype))
        assert mesh.coordIndex.tolist() == [0, 1, 2, -1] and mesh.colorIndex.tolist() == [2, 1, 0]
    big_endian = np.array([[1, 2, 3]], ">f8")
    assert polymend.Mesh(coord=big_endian).coord.tolist() == [[1, 2, 3]]


def test_errors_name_the_argument_given():
    for keyword, value, message in [
            ("faces", np.zeros((1, 3), np.float64), "^faces must have an integer dtype"),
            ("faces", np.array([[0, 1, 2**40]]), "^faces holds a value outside"),
            ("coordIndex", np.array([0.5]), "^coordIndex must have an integer dtype")]:
        with pytest.raises((TypeError, ValueError), match=message):
            polymend.Mesh(coord=np.eye(3), **{keyword: value})


def file_failures(tmp_path, box):
    readonly = tmp_path / "readonly"
    readonly.mkdir()
    secret = tmp_path / "secret.wrl"
    box.save(secret)
    secret.chmod(0)
    readonly.chmod(0o500)
    return [
        ("load missing", lambda: polymend.load(tmp_path / "missing.stl"), FileNotFoundError,
         "reading input file", tmp_path / "missing.stl", "No such file or directory"),
        ("load a folder", lambda: polymend.load(tmp_path), IsADirectoryError,
         "reading input file", tmp_path, "Is a directory"),
        ("load unreadable", lambda: polymend.load(secret), PermissionError,
         "reading input file", secret, "Permission denied"),
        ("save in missing folder", lambda: box.save(tmp_path / "no" / "x.wrl"),
         FileNotFoundError, "saving output file", tmp_path / "no" / "x.wrl",
         "No such file or directory"),
        ("save onto a folder", lambda: box.save(readonly), IsADirectoryError,
         "saving output file", readonly, "Is a directory"),
        ("save in read-only folder", lambda: polymend.save(box, readonly / "x.wrl"),
         PermissionError, "saving output file", readonly / "x.wrl", "Permission denied"),
        ("unknown extension", lambda: box.save(tmp_path / "x.xyz"), None,
         "saving output file", tmp_path / "x.xyz", 'no format has the extension "xyz"'),
        ("bad content", lambda: polymend.load(write(tmp_path / "b.stl", "hello\n")), None,
         "reading input file", tmp_path / "b.stl", "text STL: "),  # the reader's reason
    ]


def write(path, text):
    path.write_text(text)
    return path


def test_file_failures_are_the_builtin_kinds_with_file_and_cause(tmp_path, box):
    for name, call, kind, phrase, path, cause in file_failures(tmp_path, box):
        if kind is PermissionError and os.geteuid() == 0:
            continue  # root reads and writes everything
        with pytest.raises(polymend.Error) as caught:
            call()
        error = caught.value
        assert str(error) == error.phrase == phrase, name
        assert error.filename == str(path) and cause in error.cause, name
        if kind is None:
            assert not isinstance(error, OSError), name
        else:
            assert isinstance(error, kind) and error.strerror == cause, name
            assert error.errno == {FileNotFoundError: errno.ENOENT, IsADirectoryError: errno.EISDIR,
                                   PermissionError: errno.EACCES}[kind], name
        again = pickle.loads(pickle.dumps(error))  # as a process pool returns it
        assert type(again) is type(error) and str(again) == phrase, name
        assert again.filename == error.filename and again.cause == error.cause, name


@pytest.mark.skipif("san" in os.environ.get("LD_PRELOAD", ""),
                    reason="the sanitizers reserve more address space than the limit")
def test_running_out_of_memory_raises_memory_error():
    script = """
import resource, numpy as np, polymend
mesh = polymend.Mesh(coord=np.zeros((8_000_000, 3), np.float32))
limit = 1 << 30
resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
try:
    for _ in range(12):
        mesh.merge(mesh)
    print("no failure")
except MemoryError as error:
    print(type(error).__name__, isinstance(error, polymend.Error), error)
"""
    run = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True)
    assert run.stdout == "MemoryError True out of memory\n", run.stderr


def test_notebook_views_are_the_tools_picture_and_page(tool, examples, tmp_path):
    source = os.path.join(examples, "torus-with-hole.wrl")
    assert tool("-render", 480, 360, source, tmp_path / "tool.png").returncode == 0
    mesh = polymend.load(source)
    assert mesh._repr_png_() == (tmp_path / "tool.png").read_bytes()
    frame = mesh._repr_html_()
    match = re.fullmatch(r'<iframe style="[^"]*height: 480px[^"]*" srcdoc="([^"]*)"></iframe>',
                         frame)
    assert match, frame[:200]
    page = html.unescape(match.group(1))
    assert page.startswith("<!DOCTYPE html>") and page.rstrip().endswith("</html>")
    assert f"{mesh.number_of_faces} faces" in page
    assert polymend.Mesh()._repr_png_() is None and polymend.Mesh()._repr_html_() is None


def test_the_stubs_cover_the_module():
    stubs = os.path.join(os.path.dirname(polymend.__file__), "polymend.pyi")
    tree = ast.parse(open(stubs).read())
    mesh = next(node for node in tree.body if isinstance(node, ast.ClassDef) and node.name == "Mesh")
    methods = {node.name: node for node in mesh.body if isinstance(node, ast.FunctionDef)}
    attributes = set(methods) | {node.target.id for node in mesh.body
                                 if isinstance(node, ast.AnnAssign)}
    public = {name for name in dir(polymend.Mesh) if not name.startswith("_")}
    assert public | {"_repr_png_", "_repr_html_"} <= attributes
    for method in polymend.STEPS:
        parameters = [a.arg for a in methods[method].args.args[1:]]
        assert parameters == signature_names(getattr(polymend.Mesh, method)), method
    names = {node.name for node in tree.body if isinstance(node, (ast.FunctionDef, ast.ClassDef))}
    names |= {node.target.id for node in tree.body if isinstance(node, ast.AnnAssign)}
    assert {name for name in dir(polymend) if not name.startswith("_")} <= names
