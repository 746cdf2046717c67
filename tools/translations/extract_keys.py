#!/usr/bin/env python3
"""Writes the translation keys listed in a markdown document, one per line, in listed order.

Reads the lines of the form  - group (count): "key", "key", ...  and checks each line's count.
Usage: extract_keys.py <document.md> <keys.txt>
"""
import re
import sys

LINE = re.compile(r'^- ([a-z]+) \((\d+)\): (".*)$')


def main(src, dst):
    keys = []
    for line in open(src, encoding='utf-8'):
        m = LINE.match(line.rstrip('\n'))
        if not m:
            continue
        found = re.findall(r'"([^"]+)"', m.group(3))
        if len(found) != int(m.group(2)):
            sys.exit(f'group {m.group(1)}: {len(found)} keys, {m.group(2)} announced')
        keys += found
    if len(keys) != len(set(keys)):
        sys.exit('duplicate keys')
    with open(dst, 'w', encoding='utf-8') as out:
        out.write(''.join(k + '\n' for k in keys))
    print(f'{len(keys)} keys')


if __name__ == '__main__':
    main(*sys.argv[1:3])
