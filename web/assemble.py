#!/usr/bin/env python3
"""Assembles the page into one self-contained HTML file.

Usage: assemble.py TEMPLATE STYLE ENTRY MODULE_JS MODULE_WASM EXAMPLE VERSION OUTPUT

The style, the module's loader, the module itself (base64), the bundled
example and the page's script are put inline, so that the page needs no
other file and works from a web server and from disk alike.

The page's script is a set of ES modules (ENTRY and the modules it imports
from its folder). They are joined here into one classic script: each module
becomes a function scope that returns its exports, in the order of their
imports. The modules keep to a small form that this relies on: named
imports at the top level, `import { a, b } from './name.js';`, and exports
as declarations, `export const|function|class NAME`.

The Content-Security-Policy of the template names the inline script by its
hash, so that no other inline script can run.
"""
import base64
import hashlib
import json
import os
import re
import sys

IMPORT = re.compile(r"^import\s*\{([^}]*)\}\s*from\s*'\./([\w.-]+\.js)';[ \t]*\n", re.M)
EXPORT = re.compile(r"^export\s+(?:async\s+)?(const|let|function\*?|class)\s+([A-Za-z_$][\w$]*)", re.M)
ANY_IMPORT_OR_EXPORT = re.compile(r"^(import|export)\b", re.M)


def module_variable(file_name):
    return "__module_" + re.sub(r"\W", "_", file_name[:-3])


def read_module(folder, file_name):
    with open(os.path.join(folder, file_name), encoding="utf-8") as f:
        return f.read()


def order_modules(folder, entry):
    """The modules entry needs, each after the modules it imports."""
    ordered = []
    visiting = set()

    def visit(file_name):
        if file_name in ordered:
            return
        if file_name in visiting:
            sys.exit(f"{file_name}: the modules import each other in a circle")
        visiting.add(file_name)
        for match in IMPORT.finditer(read_module(folder, file_name)):
            visit(match.group(2))
        visiting.discard(file_name)
        ordered.append(file_name)

    visit(entry)
    return ordered


def bundle(folder, entry):
    parts = []
    for file_name in order_modules(folder, entry):
        source = read_module(folder, file_name)
        imports = []
        for match in IMPORT.finditer(source):
            names = [n.strip() for n in match.group(1).split(",") if n.strip()]
            imports.append(f"const {{ {', '.join(names)} }} = {module_variable(match.group(2))};")
        body = IMPORT.sub("", source)
        exports = [m.group(2) for m in EXPORT.finditer(body)]
        body = EXPORT.sub(lambda m: m.group(0)[len("export"):].lstrip(), body)
        stray = ANY_IMPORT_OR_EXPORT.search(body)
        if stray:
            line = body[: stray.start()].count("\n") + 1
            sys.exit(f"{file_name}: an import or export this assembler does not take, near line {line}")
        scope = "\n".join(["'use strict';", *imports, body, f"return {{ {', '.join(exports)} }};"])
        if file_name == entry:
            parts.append(f"(() => {{\n{scope}\n}})();")
        else:
            parts.append(f"const {module_variable(file_name)} = (() => {{\n{scope}\n}})();")
    return "\n".join(parts)


def inline_script(text):
    # "</script" in any case would end the inline script early; "<\/" means
    # the same in JavaScript's strings, regular expressions and comments.
    text = re.sub(r"</(script)", r"<\\/\1", text, flags=re.IGNORECASE)
    if "<!--" in text:
        sys.exit("the page's script holds '<!--', which changes how HTML reads a script")
    return text


def main(template, style, entry, module_js, module_wasm, example, version, output):
    with open(template, encoding="utf-8") as f:
        page = f.read()
    with open(style, encoding="utf-8") as f:
        css = f.read()
    with open(module_js, encoding="utf-8") as f:
        loader = f.read()
    with open(module_wasm, "rb") as f:
        wasm = base64.b64encode(f.read()).decode("ascii")
    with open(example, "rb") as f:
        example_text = f.read().decode("utf-8")

    script = inline_script("\n".join([
        loader,
        "const kExample = " + json.dumps(example_text) + ";",
        "const kWasmBase64 = \"" + wasm + "\";",
        bundle(os.path.dirname(entry), os.path.basename(entry)),
    ]))
    digest = base64.b64encode(hashlib.sha256(script.encode("utf-8")).digest()).decode("ascii")
    for marker in ("/*@STYLE@*/", "<!--@SCRIPTS@-->", "@VERSION@", "@SCRIPT_HASHES@"):
        if page.count(marker) != 1:
            sys.exit(f"{template}: expected the marker {marker} once")
    page = page.replace("/*@STYLE@*/", re.sub(r"</(style)", r"<\\/\1", css, flags=re.IGNORECASE))
    page = page.replace("@VERSION@", version)
    page = page.replace("@SCRIPT_HASHES@", f"'sha256-{digest}'")
    page = page.replace("<!--@SCRIPTS@-->", f"<script>{script}</script>")
    with open(output, "w", encoding="utf-8", newline="\n") as f:
        f.write(page)


if __name__ == "__main__":
    if len(sys.argv) != 9:
        sys.exit(__doc__)
    main(*sys.argv[1:])
