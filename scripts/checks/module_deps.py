#!/usr/bin/env python3
"""Checks that the modules of src/ depend on each other only as docs/architecture.md says.

A module is a folder of src/ whose CMakeLists.txt adds one library with hw_module(); its files
are those of the folder, without the sub-folders that are modules of their own. The allowed
dependencies are the block of docs/architecture.md that starts with the line "```modules",
one module a line: "hw_lookups: hw_base hw_config hw_data hw_db". It fails when
  - a folder holds more than one library, or its library is not named hw_<folder>;
  - a module is missing from the block, or the block names one that does not exist;
  - the libraries a module links (PUBLIC_DEPS, PRIVATE_DEPS, target_link_libraries) differ from
    the ones the block lists for it;
  - a file of a module includes a header of a module that the block does not list for it;
  - a header of a module includes another module that the module links PRIVATE (its users
    would need it), or a module links PUBLIC what none of its headers includes (it stays
    inside the module and belongs in PRIVATE_DEPS), or links a module none of its files uses;
  - the dependencies form a cycle.
Usage: module_deps.py [SOURCE_ROOT]
"""
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
CALL = re.compile(r'\b(hw_module|target_link_libraries)\s*\(([^)]*)\)', re.S)
KEYWORDS = {'SOURCES', 'PUBLIC_DEPS', 'PRIVATE_DEPS', 'PUBLIC', 'PRIVATE', 'INTERFACE'}


def strip_comments(cmake):
    return '\n'.join(line.split('#', 1)[0] for line in cmake.splitlines())


def read_modules(src):
    """{target: {'folder': 'data/db', 'public': set, 'private': set}} and a list of problems."""
    modules, problems = {}, []
    for cmake in sorted(src.rglob('CMakeLists.txt')):
        folder = cmake.parent.relative_to(src).as_posix()
        if folder == '.':
            continue
        text = strip_comments(cmake.read_text())
        added = []
        links = []
        for call, args in CALL.findall(text):
            words = args.split()
            if not words:
                continue
            if call == 'hw_module':
                added.append(words[0])
                section, public, private = None, set(), set()
                for word in words[1:]:
                    if word in KEYWORDS:
                        section = word
                    elif section == 'PUBLIC_DEPS' and word.startswith('hw_'):
                        public.add(word)
                    elif section == 'PRIVATE_DEPS' and word.startswith('hw_'):
                        private.add(word)
                modules[words[0]] = {'folder': folder, 'public': public, 'private': private}
            else:
                links.append(words)
        for words in links:
            target = words[0]
            if target not in modules:
                continue
            section = 'PUBLIC'
            for word in words[1:]:
                if word in KEYWORDS:
                    section = word
                elif word.startswith('hw_'):
                    modules[target]['private' if section == 'PRIVATE' else 'public'].add(word)
        if len(added) > 1:
            problems.append(f'src/{folder} holds {len(added)} libraries ({", ".join(added)}): one folder, one library')
        expected = 'hw_' + cmake.parent.name
        for target in added:
            if target != expected:
                problems.append(f'src/{folder}: the library is {target}; a module is named after its folder: {expected}')
    return modules, problems


def read_allowed(doc):
    match = re.search(r'^```modules\n(.*?)^```', doc.read_text(), re.S | re.M)
    if not match:
        sys.exit(f'{doc}: no block that starts with ```modules')
    allowed = {}
    for line in match.group(1).splitlines():
        if not line.strip():
            continue
        name, _, deps = line.partition(':')
        allowed[name.strip()] = set(deps.split())
    return allowed


def module_of(include, folders):
    """The module whose folder holds the included file (the longest folder that matches)."""
    best = None
    for target, folder in folders.items():
        if include.startswith(folder + '/') and (best is None or len(folder) > len(folders[best])):
            best = target
    return best


def files_of(src, target, folders):
    own = src / folders[target]
    inner = [src / f for t, f in folders.items() if t != target and (src / f).is_relative_to(own)]
    for path in sorted(own.rglob('*')):
        if path.suffix in ('.h', '.cpp') and not any(path.is_relative_to(d) for d in inner):
            yield path


def find_cycle(graph):
    state = {}

    def visit(node, trail):
        state[node] = 'open'
        for dep in sorted(graph.get(node, ())):
            if state.get(dep) == 'open':
                return trail + [node, dep]
            if dep not in state:
                cycle = visit(dep, trail + [node])
                if cycle:
                    return cycle
        state[node] = 'done'
        return None

    for node in sorted(graph):
        if node not in state:
            cycle = visit(node, [])
            if cycle:
                return cycle[cycle.index(cycle[-1]):]
    return None


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parents[2])
    src = root / 'src'
    modules, problems = read_modules(src)
    allowed = read_allowed(root / 'docs' / 'architecture.md')
    folders = {t: m['folder'] for t, m in modules.items()}

    for target in sorted(set(modules) - set(allowed)):
        problems.append(f'{target} (src/{folders[target]}) is missing from the module list of docs/architecture.md')
    for target in sorted(set(allowed) - set(modules)):
        problems.append(f'docs/architecture.md lists {target}, which no folder of src/ adds')

    for target in sorted(set(modules) & set(allowed)):
        module = modules[target]
        linked = module['public'] | module['private']
        for dep in sorted(linked - allowed[target]):
            problems.append(f'{target} links {dep}, which docs/architecture.md does not list for it')
        for dep in sorted(allowed[target] - linked):
            problems.append(f'docs/architecture.md lists {target} -> {dep}, but {target} does not link it')
        used_in_headers, used = set(), set()
        for path in files_of(src, target, folders):
            for include in INCLUDE.findall(path.read_text(errors='replace')):
                dep = module_of(include, folders)
                if dep is None or dep == target:
                    continue
                used.add(dep)
                where = path.relative_to(root).as_posix()
                if dep not in allowed[target]:
                    problems.append(f'{where} includes "{include}" of {dep}, which docs/architecture.md does not list for {target}')
                if path.suffix == '.h':
                    used_in_headers.add(dep)
                    if dep in module['private']:
                        problems.append(f'{where} includes "{include}": {target} must link {dep} PUBLIC, not PRIVATE')
        for dep in sorted(module['public'] - used_in_headers):
            if dep in used:
                problems.append(f'{target} links {dep} PUBLIC, but none of its headers includes it: make it PRIVATE')
        for dep in sorted(linked - used):
            problems.append(f'{target} links {dep}, but none of its files includes it')

    cycle = find_cycle(allowed)
    if cycle:
        problems.append('the module dependencies form a cycle: ' + ' -> '.join(cycle))

    for problem in problems:
        print(problem)
    if problems:
        print(f'Module dependencies: {len(problems)} problem(s)')
        return 1
    print(f'Module dependencies: {len(modules)} modules as docs/architecture.md lists them')
    return 0


if __name__ == '__main__':
    sys.exit(main())
