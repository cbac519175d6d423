#!/usr/bin/env python3
"""Fails on a control looked up by a name string outside src/web/.

Pages keep the typed references that Add<>() returns (docs/web.md); only the page framework
itself finds controls by name. A look-up is `Get<...>("name")` or `Find("name")` in a source
file of src/ outside src/web/; the files listed in control_lookups.allow (paths from the source
root) are passed over while their look-ups are being replaced.
Usage: control_lookups.py [SOURCE_ROOT]
"""
import pathlib
import re
import sys

LOOKUP = re.compile(r'\b(?:Get\s*<[^<>;]*(?:<[^<>;]*>[^<>;]*)*>|Find)\s*\(\s*"')
ALLOW_LIST = pathlib.Path(__file__).with_name('control_lookups.allow')


def read_allowed(path):
    lines = (line.split('#', 1)[0].strip() for line in path.read_text().splitlines())
    return {line for line in lines if line}


def lookups(path):
    text = path.read_text(errors='replace')
    for match in LOOKUP.finditer(text):
        line = text.count('\n', 0, match.start()) + 1
        yield line, text[match.start():text.find('\n', match.start())].strip()


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parents[2])
    allow_list = pathlib.Path(sys.argv[2]) if len(sys.argv) > 2 else ALLOW_LIST
    allowed = read_allowed(allow_list)
    web = root / 'src' / 'web'
    found, stale = [], set(allowed)
    for path in sorted((root / 'src').rglob('*')):
        if path.suffix not in ('.h', '.cpp') or path.is_relative_to(web):
            continue
        name = path.relative_to(root).as_posix()
        hits = list(lookups(path))
        if hits:
            stale.discard(name)
        if hits and name not in allowed:
            found += [f'{name}:{line}: {text}' for line, text in hits]
    for line in found:
        print(line)
    for name in sorted(stale):
        print(f'note: {name} has no look-up any more: take it off {allow_list.name}')
    if found:
        print(f'Control look-ups: {len(found)} by a name string outside src/web/: keep the reference Add<>() returns')
        return 1
    print(f'Control look-ups: none outside src/web/ but in the {len(allowed) - len(stale)} allow-listed files')
    return 0


if __name__ == '__main__':
    sys.exit(main())
