#!/usr/bin/env python3
"""Writes the simplified/traditional character table from the installed OpenCC dictionaries.

Usage: make_table.py OPENCC_DICT DATA_DIR OUTPUT

Each output line is one simplified character followed by one traditional character. Lines are
ordered so that the last line for a key in either direction carries the dictionary's first
(preferred) choice wherever the two dictionaries allow it.
"""
import os
import subprocess
import sys
import tempfile


def read_dict(tool, path):
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "dict.txt")
        subprocess.run([tool, "-i", path, "-o", out, "-f", "ocd2", "-t", "text"], check=True)
        with open(out, encoding="utf-8") as f:
            pairs = []
            for line in f:
                key, _, values = line.rstrip("\r\n").partition("\t")
                first = values.split(" ")[0] if values else ""
                pairs.append((key, first))
            return pairs


def single_bmp(ch):
    return len(ch) == 1 and ord(ch) <= 0xFFFF and ch not in "#\r\n"


def main():
    tool, data_dir, output = sys.argv[1:4]
    st = [(s, t) for s, t in read_dict(tool, os.path.join(data_dir, "STCharacters.ocd2")) if single_bmp(s) and single_bmp(t)]
    ts = [(s, t) for t, s in read_dict(tool, os.path.join(data_dir, "TSCharacters.ocd2")) if single_bmp(s) and single_bmp(t)]
    if not st or not ts:
        sys.exit("make_table.py: empty OpenCC dictionaries in " + data_dir)
    s2t = dict(st)
    # A traditional-to-simplified pair whose simplified side prefers another traditional form
    # goes first, so the simplified-to-traditional line that follows wins for that key.
    clashing = [(s, t) for s, t in ts if s in s2t and s2t[s] != t]
    fitting = [(s, t) for s, t in ts if not (s in s2t and s2t[s] != t)]
    lines = clashing + st + fitting
    os.makedirs(os.path.dirname(output), exist_ok=True)
    tmp = output + ".tmp"
    with open(tmp, "w", encoding="utf-8", newline="\n") as f:
        f.write("# Simplified and traditional Chinese characters, one pair per line.\n")
        f.write("# Generated at build time from the OpenCC dictionaries; do not edit.\n")
        for s, t in lines:
            f.write(s + t + "\n")
    os.replace(tmp, output)


if __name__ == "__main__":
    main()
