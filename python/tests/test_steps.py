"""Each method gives the record the tool's step gives on the same fixture."""
import json
import os

import numpy as np
import pytest

import polymend

from conftest import open_box


def example_arguments(option, example):
    """The numbers that follow the option in its help example."""
    words = example.split()
    arguments = []
    for word in words[words.index(option) + 1:]:
        try:
            float(word)
        except ValueError:
            break
        arguments.append(word)
    return arguments


@pytest.fixture(scope="module")
def fixtures(tmp_path_factory):
    folder = tmp_path_factory.mktemp("fixtures")
    open_box().save(folder / "open-box.wrl")
    return [str(folder / "open-box.wrl"),
            os.path.join(os.environ["POLYMEND_TEST_DATA"], "edit", "non-manifold.wrl"),
            os.path.join(os.environ["POLYMEND_EXAMPLES"], "tetrahedron.wrl")]


@pytest.mark.parametrize("method", sorted(polymend.STEPS))
def test_each_method_gives_the_command_line_steps_record(tool, fixtures, tmp_path, method):
    option, example = polymend.STEPS[method]
    arguments = example_arguments(option, example)
    for fixture in fixtures:
        by_tool, by_module = tmp_path / "tool.wrl", tmp_path / "module.wrl"
        run = tool(option, *arguments, "-translate", 0, 0, 0, fixture, by_tool)
        mesh = polymend.load(fixture)
        if run.returncode != 0:
            with pytest.raises(polymend.Error) as caught:
                getattr(mesh, method)(*arguments)
            assert run.stderr.endswith(f"error : {caught.value}\n"), fixture
            continue
        getattr(mesh, method)(*arguments)
        mesh.save(by_module)
        assert by_module.read_bytes() == by_tool.read_bytes(), fixture


def test_merge_writes_what_the_tools_merge_writes(tool, data, examples, tmp_path):
    first = os.path.join(examples, "tetrahedron.wrl")
    second = os.path.join(data, "edit", "non-manifold.wrl")
    run = tool("-merge", first, second, tmp_path / "tool.wrl")
    assert run.returncode == 0, run.stderr
    mesh = polymend.load(first)
    mesh.merge(polymend.load(second))
    mesh.save(tmp_path / "module.wrl")
    assert (tmp_path / "module.wrl").read_bytes() == (tmp_path / "tool.wrl").read_bytes()


def test_merge_with_itself_doubles_the_mesh(box):
    faces = box.faces.copy()
    box.merge(box)
    assert np.array_equal(box.faces, np.vstack([faces, faces + 8]))


def test_steps_change_the_record(box):
    box.merge(polymend.Mesh(coord=np.eye(3, dtype=np.float32),
                            faces=np.array([[0, 1, 2]], np.int32)))
    assert box.stats()["connectedComponents"] == 2
    box.remove_small(4)
    assert box.stats()["connectedComponents"] == 1 and box.number_of_vertices == 8
    box.manifold()
    box.oriented_manifold()
    box.fill_holes(3)  # the open box's hole has four edges: it stays
    report = box.stats()
    assert report["faces"] == 10 and report["edgeClasses"]["boundary"] == 4


@pytest.mark.parametrize("method", sorted(polymend.STEPS))
def test_a_bad_value_raises_the_tools_phrase(tool, examples, tmp_path, method):
    option, example = polymend.STEPS[method]
    if not example_arguments(option, example):
        pytest.skip("the step takes no values")
    source = os.path.join(examples, "tetrahedron.wrl")
    run = tool(option, "x", "-translate", 0, 0, 0, source, tmp_path / "out.wrl")
    with pytest.raises(polymend.Error) as caught:
        getattr(polymend.load(source), method)("x")
    assert run.stderr.splitlines()[0] == f"error : {caught.value}"
    assert run.stderr.splitlines()[1].startswith("polymend: ")  # the cause
    with pytest.raises(TypeError):
        getattr(polymend.load(source), method)(True)


def test_reports_are_the_tools_json_reports(tool, fixtures, tmp_path):
    for fixture in fixtures:
        run = tool("-json", "-stats", "-check", "-info", fixture)
        lines = [json.loads(line) for line in run.stdout.splitlines()]
        mesh = polymend.load(fixture)
        assert lines[0] == mesh.stats(), fixture
        assert lines[1] == mesh.check(), fixture


def test_a_failed_check_raises_with_its_report(tool, tmp_path):
    mesh = polymend.Mesh(coord=np.eye(3, dtype=np.float32), faces=np.array([[0, 1, 2]], np.int32),
                         color=np.ones((2, 3), np.float32))  # two colours for three vertices
    with pytest.raises(polymend.Error, match="^check failed$") as caught:
        mesh.check()
    assert caught.value.report["consistent"] is False and caught.value.report["problems"]
    mesh.save(tmp_path / "bad.wrl")
    run = tool("-check", "-info", tmp_path / "bad.wrl")
    assert run.stderr.endswith("error : check failed\n")


NUMERIC_CALLS = [
    ("weld", (1e-6,), ["1e-06"]),
    ("simplify", (6,), ["6"]),
    ("smooth", (20,), ["20"]),
    ("smooth", (2**31,), ["2147483648"]),  # beyond the bound, refused
    ("smooth", (3, 0.5, np.float32(-0.25)), ["3", "0.5", "-0.25"]),
    ("rotate_axis", (0, 0, 1, 90), ["0", "0", "1", "90"]),
    ("scale", (2, 1, np.int64(3)), ["2", "1", "3"]),
]


@pytest.mark.parametrize("method,values,texts", NUMERIC_CALLS,
                         ids=[f"{c[0]}{len(c[1])}" for c in NUMERIC_CALLS])
def test_numbers_reach_a_step_as_the_command_line_gives_them(tool, data, tmp_path, method,
                                                             values, texts):
    if method not in polymend.STEPS:
        pytest.skip(f"no {method} step in this build")
    option = polymend.STEPS[method][0]
    fixture = os.path.join(data, "edit", "non-manifold.wrl")
    run = tool(option, *texts, "-translate", 0, 0, 0, fixture, tmp_path / "tool.wrl")
    mesh = polymend.load(fixture)
    if run.returncode != 0:  # a value the step refuses, refused alike
        with pytest.raises(polymend.Error) as caught:
            getattr(mesh, method)(*values)
        assert run.stderr.splitlines()[0] == f"error : {caught.value}"
    else:
        getattr(mesh, method)(*values)
        mesh.save(tmp_path / "module.wrl")
        assert (tmp_path / "module.wrl").read_bytes() == (tmp_path / "tool.wrl").read_bytes()
    with pytest.raises(TypeError):
        getattr(mesh, method)(*values, *values, *values, *values, 0)  # more than it takes
