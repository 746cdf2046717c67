#!/usr/bin/python3
"""Writes a tiny VITS-shaped voice model: the inputs and metadata of a VITS model, a graph that
answers 800 samples of a sine tone per input token, pitched by the speaker (220 Hz + 110 Hz per
speaker index). Usage: make_tone_model.py <folder> [speakers]"""
import os
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper

SAMPLE_RATE = 16000
SAMPLES_PER_TOKEN = 800


def graph():
    inputs = [
        helper.make_tensor_value_info("x", TensorProto.INT64, [1, "T"]),
        helper.make_tensor_value_info("x_length", TensorProto.INT64, [1]),
        helper.make_tensor_value_info("noise_scale", TensorProto.FLOAT, [1]),
        helper.make_tensor_value_info("length_scale", TensorProto.FLOAT, [1]),
        helper.make_tensor_value_info("noise_scale_w", TensorProto.FLOAT, [1]),
        helper.make_tensor_value_info("sid", TensorProto.INT64, [1]),
    ]
    out = helper.make_tensor_value_info("y", TensorProto.FLOAT, [1, 1, "N"])
    c = lambda name, value, kind=TensorProto.INT64: helper.make_tensor(name, kind, [], [value])
    nodes = [
        helper.make_node("Constant", [], ["per_token"], value=c("pt", SAMPLES_PER_TOKEN)),
        helper.make_node("Constant", [], ["zero"], value=c("z", 0)),
        helper.make_node("Constant", [], ["one"], value=c("o", 1)),
        helper.make_node("Constant", [], ["axes0"], value=helper.make_tensor("a0", TensorProto.INT64, [1], [0])),
        helper.make_node("Constant", [], ["axes01"], value=helper.make_tensor("a01", TensorProto.INT64, [2], [0, 1])),
        helper.make_node("Squeeze", ["x_length", "axes0"], ["len"]),
        helper.make_node("Mul", ["len", "per_token"], ["n"]),
        helper.make_node("Range", ["zero", "n", "one"], ["idx"]),
        helper.make_node("Cast", ["idx"], ["t"], to=TensorProto.FLOAT),
        helper.make_node("Cast", ["sid"], ["sidf"], to=TensorProto.FLOAT),
        helper.make_node("Constant", [], ["step"], value=c("s", 110.0, TensorProto.FLOAT)),
        helper.make_node("Constant", [], ["base"], value=c("b", 220.0, TensorProto.FLOAT)),
        helper.make_node("Mul", ["sidf", "step"], ["raise"]),
        helper.make_node("Add", ["raise", "base"], ["freq"]),
        helper.make_node("Constant", [], ["w"], value=c("w", float(2 * np.pi / SAMPLE_RATE), TensorProto.FLOAT)),
        helper.make_node("Mul", ["freq", "w"], ["omega"]),
        helper.make_node("Mul", ["t", "omega"], ["phase"]),
        helper.make_node("Sin", ["phase"], ["wave"]),
        helper.make_node("Constant", [], ["gain"], value=c("g", 0.5, TensorProto.FLOAT)),
        helper.make_node("Mul", ["wave", "gain"], ["quiet"]),
        helper.make_node("Unsqueeze", ["quiet", "axes01"], ["y"]),
    ]
    return helper.make_graph(nodes, "tone", inputs, [out])


def main():
    folder = sys.argv[1]
    speakers = int(sys.argv[2]) if len(sys.argv) > 2 else 4
    os.makedirs(folder, exist_ok=True)
    model = helper.make_model(graph(), opset_imports=[helper.make_opsetid("", 13)])
    model.ir_version = 7
    meta = {
        "model_type": "vits",
        "comment": "tone",
        "language": "English",
        "add_blank": "0",
        "n_speakers": str(speakers),
        "sample_rate": str(SAMPLE_RATE),
        "punctuation": "",
    }
    for key, value in meta.items():
        entry = model.metadata_props.add()
        entry.key, entry.value = key, value
    onnx.checker.check_model(model)
    onnx.save(model, os.path.join(folder, "model.onnx"))
    letters = "abcdefghijklmnopqrstuvwxyz"
    with open(os.path.join(folder, "tokens.txt"), "w") as f:
        f.write("_ 0\n")
        for i, ch in enumerate(letters):
            f.write(f"{ch} {i + 1}\n")
        f.write(f"  {len(letters) + 1}\n")  # the word space
    with open(os.path.join(folder, "lexicon.txt"), "w") as f:
        for word in ("hello", "world", "tone", "one", "two", "three"):
            f.write(word + " " + " ".join(word) + "\n")


main()
