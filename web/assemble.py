#!/usr/bin/env python3
"""Assembles the page into one self-contained HTML file.

Usage: assemble.py TEMPLATE STYLE APP MODULE_JS MODULE_WASM EXAMPLE VERSION OUTPUT

The style, the module's loader, the module itself (base64), the bundled
example and the page's script are put inline, so that the page needs no
other file and works from a web server and from disk alike.
"""
import base64
import json
import sys


def inline_script(text):
    # "</script" would end the inline script early; "<\/" means the same in JS.
    return text.replace("</script", "<\\/script").replace("</SCRIPT", "<\\/SCRIPT")


def main(template, style, app, module_js, module_wasm, example, version, output):
    with open(template, encoding="utf-8") as f:
        page = f.read()
    with open(style, encoding="utf-8") as f:
        css = f.read()
    with open(app, encoding="utf-8") as f:
        app_js = f.read()
    with open(module_js, encoding="utf-8") as f:
        loader = f.read()
    with open(module_wasm, "rb") as f:
        wasm = base64.b64encode(f.read()).decode("ascii")
    with open(example, "rb") as f:
        example_text = f.read().decode("utf-8")

    scripts = "\n".join([
        loader,
        "const kExample = " + json.dumps(example_text) + ";",
        "const kWasmBase64 = \"" + wasm + "\";",
        app_js,
    ])
    for marker in ("/*@STYLE@*/", "/*@SCRIPTS@*/", "@VERSION@"):
        if page.count(marker) != 1:
            sys.exit(f"{template}: expected the marker {marker} once")
    page = page.replace("/*@STYLE@*/", css.replace("</style", "<\\/style"))
    page = page.replace("@VERSION@", version)
    page = page.replace("/*@SCRIPTS@*/", inline_script(scripts))
    with open(output, "w", encoding="utf-8", newline="\n") as f:
        f.write(page)


if __name__ == "__main__":
    if len(sys.argv) != 9:
        sys.exit(__doc__)
    main(*sys.argv[1:])
