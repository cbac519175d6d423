#!/usr/bin/env python3
"""The shape checks of scripts/checks on small source trees: a sound tree passes, and each kind
of planted fault fails with a line that names it."""
import pathlib
import subprocess
import sys
import tempfile
import textwrap
import unittest

CHECKS = pathlib.Path(__file__).resolve().parents[2] / 'scripts' / 'checks'

# Three modules: lower (src/lower), upper (src/upper, uses lower in its header) and inner
# (src/lower/inner, a sub-folder that is a module of its own, used by lower's source only).
SOUND = {
    'src/lower/CMakeLists.txt': 'hw_module(hw_lower SOURCES lower.cpp PRIVATE_DEPS hw_inner fmt::fmt)\n',
    'src/lower/lower.h': '#pragma once\n',
    'src/lower/lower.cpp': '#include "lower/lower.h"\n#include "lower/inner/inner.h"\n',
    'src/lower/inner/CMakeLists.txt': 'hw_module(hw_inner\n  SOURCES inner.cpp)\n',
    'src/lower/inner/inner.h': '#pragma once\n',
    'src/lower/inner/inner.cpp': '#include "lower/inner/inner.h"\n#include <string>\n',
    'src/upper/CMakeLists.txt': '# A comment naming hw_other is no dependency.\n'
                                'hw_module(hw_upper\n  SOURCES upper.cpp\n  PUBLIC_DEPS hw_lower)\n',
    'src/upper/upper.h': '#include "lower/lower.h"\n',
    'src/upper/upper.cpp': '#include "upper/upper.h"\n',
    'docs/architecture.md': textwrap.dedent('''\
        # Architecture
        ```modules
        hw_inner:
        hw_lower: hw_inner
        hw_upper: hw_lower
        ```
        '''),
}


def run(script, files, *args):
    with tempfile.TemporaryDirectory() as root:
        for name, text in files.items():
            path = pathlib.Path(root, name)
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text)
        extra = [str(pathlib.Path(root, a)) for a in args]
        done = subprocess.run([sys.executable, str(CHECKS / script), root, *extra], capture_output=True, text=True)
        return done.returncode, done.stdout + done.stderr


class ModuleDependencies(unittest.TestCase):
    def test_sound_tree_passes(self):
        code, out = run('module_deps.py', SOUND)
        self.assertEqual(code, 0, out)
        self.assertIn('3 modules', out)

    def test_each_planted_fault_fails(self):
        doc = SOUND['docs/architecture.md']
        cases = {
            'a link the document does not list':
                ({'src/upper/CMakeLists.txt': 'hw_module(hw_upper SOURCES upper.cpp PUBLIC_DEPS hw_lower\n'
                                              '  PRIVATE_DEPS hw_inner)\n'},
                 'hw_upper links hw_inner, which docs/architecture.md does not list'),
            'a link added with target_link_libraries':
                ({'src/upper/CMakeLists.txt': SOUND['src/upper/CMakeLists.txt'] +
                  'target_link_libraries(hw_upper PRIVATE hw_inner)\n'},
                 'hw_upper links hw_inner, which docs/architecture.md does not list'),
            'an include of a module not listed':
                ({'src/upper/upper.cpp': '#include "upper/upper.h"\n#include "lower/inner/inner.h"\n'},
                 'src/upper/upper.cpp includes "lower/inner/inner.h" of hw_inner'),
            'a listed dependency that is not linked':
                ({'docs/architecture.md': doc.replace('hw_upper: hw_lower', 'hw_upper: hw_lower hw_inner')},
                 'lists hw_upper -> hw_inner, but hw_upper does not link it'),
            'a header that includes a private dependency':
                ({'src/lower/lower.h': '#pragma once\n#include "lower/inner/inner.h"\n'},
                 'hw_lower must link hw_inner PUBLIC, not PRIVATE'),
            'a public dependency no header needs':
                ({'src/upper/upper.h': '#pragma once\n', 'src/upper/upper.cpp': '#include "lower/lower.h"\n'},
                 'hw_upper links hw_lower PUBLIC, but none of its headers includes it'),
            'a link no file uses':
                ({'src/upper/CMakeLists.txt': 'hw_module(hw_upper SOURCES upper.cpp PUBLIC_DEPS hw_lower PRIVATE_DEPS hw_inner)\n',
                  'docs/architecture.md': doc.replace('hw_upper: hw_lower', 'hw_upper: hw_lower hw_inner')},
                 'hw_upper links hw_inner, but none of its files includes it'),
            'two libraries in one folder':
                ({'src/upper/CMakeLists.txt': SOUND['src/upper/CMakeLists.txt'] + 'hw_module(hw_upper_more SOURCES x.cpp)\n'},
                 'src/upper holds 2 libraries'),
            'a library not named after its folder':
                ({'src/upper/CMakeLists.txt': 'hw_module(hw_top SOURCES upper.cpp PUBLIC_DEPS hw_lower)\n',
                  'docs/architecture.md': doc.replace('hw_upper:', 'hw_top:')},
                 'a module is named after its folder: hw_upper'),
            'a module missing from the document':
                ({'docs/architecture.md': doc.replace('hw_upper: hw_lower\n', '')},
                 'hw_upper (src/upper) is missing from the module list'),
            'a module the document names that does not exist':
                ({'docs/architecture.md': doc.replace('hw_inner:\n', 'hw_inner:\nhw_gone:\n')},
                 'docs/architecture.md lists hw_gone, which no folder of src/ adds'),
            'a cycle':
                ({'src/lower/CMakeLists.txt': 'hw_module(hw_lower SOURCES lower.cpp PRIVATE_DEPS hw_inner hw_upper)\n',
                  'docs/architecture.md': doc.replace('hw_lower: hw_inner', 'hw_lower: hw_inner hw_upper')},
                 'form a cycle: hw_lower -> hw_upper -> hw_lower'),
        }
        for what, (changes, message) in cases.items():
            with self.subTest(what):
                files = dict(SOUND)
                files.update(changes)
                code, out = run('module_deps.py', files)
                self.assertEqual(code, 1, out)
                self.assertIn(message, out)

    def test_a_document_without_the_block_fails(self):
        files = dict(SOUND)
        files['docs/architecture.md'] = '# Architecture\n'
        code, out = run('module_deps.py', files)
        self.assertNotEqual(code, 0)
        self.assertIn('no block that starts with ```modules', out)


class ControlLookups(unittest.TestCase):
    PAGE = 'void P::Build()\n{\n    auto& edit = Add<web::Edit>("edtName");\n}\n'

    def test_lookups_by_name_outside_the_framework_fail(self):
        cases = {
            'Get<web::Edit>("edtName").Text()': 'src/pages/page.cpp:3: Get<web::Edit>("edtName")',
            'Get<web::Grid<int>>("grdRows")': 'src/pages/page.cpp:3: Get<web::Grid<int>>("grdRows")',
            'Get<web::Edit>(\n        "edtName")': 'src/pages/page.cpp:3: Get<web::Edit>(',
            'Find("btnSave")->SetEnabled(false)': 'src/pages/page.cpp:3: Find("btnSave")',
            'page.Find( "btnSave")': 'src/pages/page.cpp:3: Find( "btnSave")',
        }
        for lookup, message in cases.items():
            with self.subTest(lookup):
                code, out = run('control_lookups.py', {'src/pages/page.cpp': f'void P::F()\n{{\n    {lookup};\n}}\n'})
                self.assertEqual(code, 1, out)
                self.assertIn(message, out)

    def test_the_framework_typed_references_and_tests_pass(self):
        files = {
            'src/web/page.cpp': 'Control* c = Find("name");\nauto& e = Get<Edit>("name");\n',
            'src/pages/page.cpp': self.PAGE + 'ui_.edtName.Text();\nGet<web::Edit>(field.control);\n',
            'tests/pages/page_test.cpp': 'driver.Find("edtName");\n',
        }
        code, out = run('control_lookups.py', files)
        self.assertEqual(code, 0, out)


if __name__ == '__main__':
    unittest.main()
