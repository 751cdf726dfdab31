#!/usr/bin/env python3
"""Lists the functions of the C++ sources longer than a number of lines.

usage: scripts/long_functions.py [--over N] [folder ...]   (default: 80 lines, src/)

A function is a brace block that opens at namespace level (outside any class
or function body) after a signature; its length is the count of lines from
the signature to the closing brace. A function that mostly builds widgets
(eight or more addWidget/addLayout/addSpacing/addStretch calls) is marked
"layout".
"""
import argparse
import pathlib
import re
import sys

LAYOUT_CALL = re.compile(r'\badd(Widget|Layout|Spacing|Stretch|Row)\(')
NAMESPACE = re.compile(r'^\s*(namespace\b[^{;]*|extern\s+"C"\s*)\{\s*$')


def strip(line):
    # String and character literals and // comments carry no braces that count.
    line = re.sub(r'"(\\.|[^"\\])*"', '""', line)
    line = re.sub(r"'(\\.|[^'\\])*'", "''", line)
    return line.split('//', 1)[0]


def functions(path):
    lines = path.read_text(encoding='utf-8', errors='replace').splitlines()
    depth, start, signature, in_comment = 0, None, None, False
    for number, raw in enumerate(lines, 1):
        line = raw
        if in_comment:
            if '*/' not in line:
                continue
            line, in_comment = line.split('*/', 1)[1], False
        line = re.sub(r'/\*.*?\*/', '', line)
        if '/*' in line:
            line, in_comment = line.split('/*', 1)[0], True
        code = strip(line)
        if depth == 0 and NAMESPACE.match(code):
            continue  # a namespace's body is still namespace level
        if depth == 0 and code.strip() and start is None:
            if signature is None and not code.lstrip().startswith(('#', '}', 'using ', 'template')):
                signature = number
        for ch in code:
            if ch == '{':
                if depth == 0:
                    start = signature or number
                depth += 1
            elif ch == '}':
                depth = max(0, depth - 1)
                if depth == 0 and start is not None:
                    yield start, number, lines[start - 1:number]
                    start, signature = None, None
        if depth == 0 and code.rstrip().endswith(';'):
            signature = None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--over', type=int, default=80)
    parser.add_argument('folders', nargs='*', default=['src'])
    args = parser.parse_args()
    found = []
    for folder in args.folders:
        for path in sorted(pathlib.Path(folder).rglob('*.cpp')):
            for first, last, body in functions(path):
                length = last - first + 1
                head = body[0].strip()
                # Classes, structs, enums and initialised tables are no functions.
                if re.match(r'^(class|struct|enum|union)\b', head) or '=' in head.split('(')[0]:
                    continue
                if '(' not in ' '.join(b.strip() for b in body[:4]):
                    continue
                if length > args.over:
                    layout = sum(len(LAYOUT_CALL.findall(b)) for b in body) >= 8
                    found.append((length, f'{path}:{first}', head[:90], layout))
    for length, where, head, layout in sorted(found, reverse=True):
        print(f'{length:5d}  {"layout " if layout else "       "} {where}  {head}')
    layouts = sum(1 for f in found if f[3])
    print(f'{len(found)} functions over {args.over} lines, {layouts} of them widget layouts', file=sys.stderr)


if __name__ == '__main__':
    main()
