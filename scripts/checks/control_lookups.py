#!/usr/bin/env python3
"""Fails on a control looked up by a name string outside src/web/.

Pages keep the typed references that Add<>() returns (docs/web.md); only the page framework
itself finds controls by name. A look-up is `Get<...>("name")` or `Find("name")` in a source
file of src/ outside src/web/.
Usage: control_lookups.py [SOURCE_ROOT]
"""
import pathlib
import re
import sys

LOOKUP = re.compile(r'\b(?:Get\s*<[^<>;]*(?:<[^<>;]*>[^<>;]*)*>|Find)\s*\(\s*"')


def lookups(path):
    text = path.read_text(errors='replace')
    for match in LOOKUP.finditer(text):
        line = text.count('\n', 0, match.start()) + 1
        yield line, text[match.start():text.find('\n', match.start())].strip()


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parents[2])
    web = root / 'src' / 'web'
    found = []
    for path in sorted((root / 'src').rglob('*')):
        if path.suffix not in ('.h', '.cpp') or path.is_relative_to(web):
            continue
        name = path.relative_to(root).as_posix()
        found += [f'{name}:{line}: {text}' for line, text in lookups(path)]
    for line in found:
        print(line)
    if found:
        print(f'Control look-ups: {len(found)} by a name string outside src/web/: keep the reference Add<>() returns')
        return 1
    print('Control look-ups: none outside src/web/')
    return 0


if __name__ == '__main__':
    sys.exit(main())
