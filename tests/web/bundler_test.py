#!/usr/bin/env python3
"""Tests of web/bundler.py: small modules, run by Node.js once as ES modules
and once bundled as a classic script, must print the same; the forms the
bundle cannot keep must be refused, naming the file and the line.

Needs Node.js: without it the tests are skipped (exit 77), under CI=true
they fail.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import textwrap
import unittest

SOURCE_DIR = os.environ.get("FSPROG_SOURCE_DIR") or os.path.join(os.path.dirname(__file__), "..", "..")
sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(SOURCE_DIR, "web"))
from bundler import BundleError, bundle  # noqa: E402

NODE = shutil.which("node")


def write_modules(folder, modules):
    for name, text in modules.items():
        with open(os.path.join(folder, name), "w", encoding="utf-8") as f:
            f.write(textwrap.dedent(text))


def run_node(folder, script):
    result = subprocess.run([NODE, script], cwd=folder, capture_output=True, text=True, check=False)
    return result.returncode, result.stdout + result.stderr


class BundledLikeModules(unittest.TestCase):
    """The bundled script prints what the modules print when Node runs them."""

    def check(self, modules, expected):
        with tempfile.TemporaryDirectory() as folder:
            write_modules(folder, modules)
            with open(os.path.join(folder, "package.json"), "w", encoding="utf-8") as f:
                f.write('{"type": "module"}')
            as_modules = run_node(folder, "entry.js")
            with open(os.path.join(folder, "bundle.cjs"), "w", encoding="utf-8") as f:
                f.write(bundle(folder, "entry.js"))
            as_bundle = run_node(folder, "bundle.cjs")
        self.assertEqual(as_modules, (0, expected), "the modules themselves")
        self.assertEqual(as_bundle, as_modules, "the bundle")

    def test_import_forms(self):
        self.check({
            "shapes.js": """\
                console.log('shapes runs');
                export const side = 2;
                export function area() { return side * side; }
                export default class Square { static kind = 'square'; }
                const hidden = 'hidden';
                export { hidden as shown, area as surface };
                """,
            "log.js": "console.log('log runs');\n",
            "entry.js": """\
                // import { fake } from './nowhere.js'; in a comment
                const early = 'early'; import './log.js'; console.log(early);
                import Square, * as shapes from './shapes.js';
                import {
                  side as length, // a renamed import split over lines
                  surface,
                } from './shapes.js'; const text = `import { x } from './y.js' ${length}`;
                const pattern = /export default/;
                console.log(length, surface(), Square.kind, shapes.shown, shapes.default === Square);
                const tag = Object.prototype.toString.call(shapes);
                console.log(Object.keys(shapes).join(), tag, text, pattern.test('export default'));
                console.log(typeof this);
                """,
        }, "log runs\nshapes runs\nearly\n"
           "2 4 square hidden true\n"
           "area,default,shown,side,surface [object Module] import { x } from './y.js' 2 true\n"
           "undefined\n")

    def test_reexports_and_defaults(self):
        self.check({
            "a.js": """\
                export const one = 1;
                export const two = 2;
                export default 'a';
                """,
            "b.js": """\
                export const two = 'b';
                export async function three() { return 3; }
                """,
            "hub.js": """\
                export * from './a.js';
                export * as bee from './b.js';
                export { two, three as four } from './b.js';
                export default () => 'arrow';
                """,
            "entry.js": """\
                import hubDefault, { one, two, four, bee } from './hub.js';
                import * as hub from './hub.js';
                console.log(one, two, bee.two, hubDefault(), hubDefault.name, Object.keys(hub).join());
                four().then((value) => console.log('four', value));
                """,
        }, "1 b b arrow default bee,default,four,one,two\nfour 3\n")


class Refused(unittest.TestCase):
    """Each form the bundle cannot keep stops it with the file and the line."""

    CASES = [
        # (what, modules, expected message)
        ("a name the dependency does not export",
         {"a.js": "export const a = 1;\n", "entry.js": "\nimport { b as c } from './a.js';\n"},
         "entry.js:2: imports b from a.js, which does not export it"),
        ("a default import without a default export",
         {"a.js": "export const a = 1;\n", "entry.js": "import a from './a.js';\n"},
         "entry.js:1: imports a default export from a.js, which does not export it"),
        ("a re-export of a name the dependency lacks",
         {"a.js": "export const a = 1;\n", "entry.js": "export { b } from './a.js';\n"},
         "entry.js:1: re-exports b from a.js, which does not export it"),
        ("export let, whose later changes an importer would miss",
         {"entry.js": "export const a = 1;\nexport let count = 0;\n"}, "entry.js:2: export let"),
        ("export var", {"entry.js": "export var count = 0;\n"}, "entry.js:1: export var"),
        ("a let exported by name", {"entry.js": "let count = 0;\nexport { count };\n"},
         "entry.js:2: exports count, a let"),
        ("an exported function given a new value",
         {"entry.js": "function g() {}\nexport { g as h };\nconst o = { g: 1 };\no.g = 2;\ng += '';\n"},
         "entry.js:5: an assignment to the exported function g"),
        ("an exported class given a new value",
         {"entry.js": "export default class C {}\nC.count = 1;\nC ??= null;\n"},
         "entry.js:3: an assignment to the exported class C"),
        ("a name that is not declared", {"entry.js": "export { nothing };\n"},
         "entry.js:1: exports nothing, which it does not declare"),
        ("a dynamic import", {"entry.js": "const later = () =>\n  import('./a.js');\n"},
         "entry.js:2: a dynamic import()"),
        ("import.meta", {"entry.js": "console.log(import.meta.url);\n"}, "entry.js:1: import.meta"),
        ("an anonymous default function", {"entry.js": "export default function () {}\n"},
         "entry.js:1: an anonymous default function or class"),
        ("two names in one export", {"entry.js": "export const a = 1, b = 2;\n"},
         "entry.js:1: an export with a second name"),
        ("a destructuring export", {"entry.js": "export const { a } = { a: 1 };\n"},
         "entry.js:1: an export of a pattern"),
        ("a module that imports itself back",
         {"a.js": "import { b } from './b.js';\nexport const a = 1;\n",
          "b.js": "import { a } from './a.js';\nexport const b = 2;\n",
          "entry.js": "import { a } from './a.js';\n"},
         "b.js:1: the modules import each other in a circle: a.js -> b.js -> a.js"),
        ("a module that is not there", {"entry.js": "import { a } from './gone.js';\n"},
         "entry.js:1: the module './gone.js', which does not exist"),
        ("a package instead of a file of the folder", {"entry.js": "import { a } from 'library';\n"},
         "entry.js:1: the module 'library': only modules of the page's folder"),
        ("import attributes", {"a.js": "", "entry.js": "import './a.js' with { type: 'json' };\n"},
         "entry.js:1: with after the statement"),
        ("one name from two export *",
         {"a.js": "export const x = 1;\n", "b.js": "export const x = 2;\n",
          "entry.js": "export * from './a.js';\nexport * from './b.js';\n"},
         "entry.js:2: x comes from both a.js and b.js through export *"),
        ("a name of the bundle's own", {"entry.js": "const __fsprog_module_a = 1;\n"},
         "entry.js:1: the name __fsprog_module_a"),
        ("arguments at the top level", {"entry.js": "console.log(arguments.length);\n"},
         "entry.js:1: `arguments`"),
        ("an await at the top level", {"entry.js": "const a = 1;\nawait Promise.resolve(a);\n"},
         "the bundled script does not parse as a classic script"),
    ]

    def test_cases(self):
        for what, modules, message in self.CASES:
            with self.subTest(what), tempfile.TemporaryDirectory() as folder:
                write_modules(folder, modules)
                with self.assertRaises(BundleError) as caught:
                    bundle(folder, "entry.js")
                self.assertIn(message, str(caught.exception))

    def test_assembly_fails_with_the_message(self):
        with tempfile.TemporaryDirectory() as folder:
            write_modules(folder, {"entry.js": "export let count = 0;\n"})
            paths = [os.path.join(folder, name) for name in ("index.html", "style.css", "m.js", "m.wasm", "ex.txt")]
            for path in paths:
                open(path, "w", encoding="utf-8").close()
            output = os.path.join(folder, "out.html")
            template, style, module_js, module_wasm, example = paths
            result = subprocess.run(
                [sys.executable, os.path.join(SOURCE_DIR, "web", "assemble.py"), template, style,
                 os.path.join(folder, "entry.js"), module_js, module_wasm, example, "1.0", output],
                capture_output=True, text=True, check=False)
            self.assertNotEqual(result.returncode, 0)
            self.assertIn("entry.js:1: export let", result.stderr)
            self.assertFalse(os.path.exists(output))


if __name__ == "__main__":
    if NODE is None:
        print("missing: Node.js: apt-get install nodejs npm", file=sys.stderr)
        if os.environ.get("CI") == "true":
            sys.exit("FAIL: the bundler's tests cannot run")
        print("SKIP: the bundler's tests", file=sys.stderr)
        sys.exit(77)
    unittest.main()
