#!/usr/bin/env python3
"""Assembles the page into one self-contained HTML file.

Usage: assemble.py TEMPLATE STYLE ENTRY MODULE_JS MODULE_WASM EXAMPLE VERSION OUTPUT

The style, the module's loader, the module itself (base64), the bundled
example and the page's script are put inline, so that the page needs no
other file and works from a web server and from disk alike.

The page's script is a set of ES modules (ENTRY and the modules it imports
from its folder), joined into one classic script by bundler.py, which
refuses, naming the file and line, any form it could not keep as it is.

The Content-Security-Policy of the template names the inline script by its
hash, so that no other inline script can run.
"""
import base64
import hashlib
import json
import os
import re
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
from bundler import BundleError, bundle  # noqa: E402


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
    try:
        main(*sys.argv[1:])
    except BundleError as error:
        sys.exit(f"assemble.py: {error}")
