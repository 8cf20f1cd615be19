"""The nested argument walk, the parallel container walk and the object-dtype element functions."""

import numpy as np
import pytest

import zelvo

leaves = zelvo._nestedLeaves
steps = zelvo._parallelSteps


def test_nested_walk_leaves():
    def gen():
        yield 1
        yield [2, "ab"]

    assert leaves([1, ("ab", [b"c"]), {"k": 2, "j": {"i": 3}}, gen()]) == [1, "ab", b"c", 2, 3, 1, 2, "ab"]
    assert leaves(np.array([1.5, 2.5])) == [1.5, 2.5]
    assert leaves(np.array([1, 2], dtype=np.int32)) == [1, 2]
    assert leaves(np.array([True, False])) == [True, False]
    nested = np.empty(2, dtype=object)
    nested[0], nested[1] = [1, 2], 3
    assert leaves(nested) == [1, 2, 3]
    assert leaves(range(3)) == [0, 1, 2]
    with pytest.raises(zelvo.ModelError, match="Incorrect objects used in Sum"):
        leaves(np.array([1, 2], dtype=np.int64))


def test_nested_walk_depth_limit():
    obj = "leaf"
    for _ in range(32):
        obj = [obj]
    assert leaves(obj) == ["leaf"]
    with pytest.raises(zelvo.ModelError, match="Maximum recursion \\(inclusion\\) level reached"):
        leaves([obj])


def test_generator_errors_pass_through():
    def gen():
        yield 1
        raise ValueError("boom")

    with pytest.raises(ValueError, match="boom"):
        leaves(gen())


def test_parallel_walk():
    assert steps([1, 2, 3], ["a", "b", "c"]) == [(0, 1, "a"), (1, 2, "b"), (2, 3, "c")]
    assert steps("c1", "name") == [(0, "c1", "name")]
    assert steps({"k1": 1, "k2": 2}, {"k2": "b", "k1": "a"}) == [("k1", 1, "a"), ("k2", 2, "b")]
    a = np.arange(6).reshape(2, 3)
    got = steps(a, a * 10)
    assert [s[0] for s in got] == ["0,0", "0,1", "0,2", "1,0", "1,1", "1,2"] and got[-1][1:] == (5, 50)
    assert steps([1, 2], (n for n in "ab")) == [(0, 1, "a"), (1, 2, "b")]
    for args, text in [
        (([1, 2, 3], ["a", "b"]), "Arguments have different shapes"),
        (([1, 2, 3], (n for n in "ab")), "Arguments have different shapes"),
        (({"k": 1}, [1]), "Dictionary arguments are not compatible"),
        (({"k": 1}, {"j": 1}), "No entry in dictionary arg for key k$"),
        ((np.zeros((2, 3)), np.zeros((3, 2))), "Arguments have different shapes"),
    ]:
        with pytest.raises(zelvo.InterfaceError, match=text):
            steps(*args)
