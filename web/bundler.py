"""Joins the page's ES modules into one classic script.

bundle(folder, entry) returns the script: each module of `folder` that entry
needs becomes a strict function scope that returns its exports as a frozen
namespace object, in the order in which ES modules are evaluated (every
module after the modules it imports). A module's imports become constants
read from those objects at the top of its scope, as imports are hoisted.

The bundle equals the modules only where an export keeps the value it has
when its module has run, so it takes the forms for which that holds, and
refuses every other with a BundleError that names the file and the line:

  taken                                   refused
  import { a, b as c } from './x.js';     import() and import.meta
  import d, * as ns from './x.js';        a module outside the folder
  import './x.js';                        a name the module does not export
  export const a = ...;                   export let, export var
  export [async] function[*] f / class C  export const with two names or a pattern
                                          an assignment to an exported function or class
  export { a, b as c };                   export { x } of a let or var
  export { a as b } from './x.js';        export default function () {} (name it)
  export * from / export * as ns from     modules that import each other in a circle
  export default f or class C or EXPR;    `arguments`, names starting __fsprog_

The modules are read with a tokenizer (comments, strings, template
literals, regular expressions), so an import may stand anywhere and span
lines. At the end the script is parsed by Node.js as a classic script, so
that a form that is a syntax error there (a top-level await) fails the
build too, not the page.
"""
import json
import os
import re
import shutil
import subprocess

RESERVED_PREFIX = "__fsprog_"
DEFAULT_LOCAL = RESERVED_PREFIX + "default"

# After these words an expression starts, so a slash begins a regular expression.
_KEYWORDS_BEFORE_EXPRESSION = {
    "return", "typeof", "instanceof", "in", "of", "new", "delete", "void", "throw",
    "case", "do", "else", "yield", "await", "extends",
}
_PUNCTUATORS = sorted(
    """>>>= ... === !== **= <<= >>= >>> &&= ||= ??= => == != <= >= && || ?? ?. ++ -- += -= *= /=
    %= &= |= ^= ** << >> { } ( ) [ ] ; , < > + - * / % & | ^ ! ~ ? : = . @""".split(),
    key=len, reverse=True)
_ASSIGNMENTS = {"=", "+=", "-=", "*=", "/=", "%=", "**=", "<<=", ">>=", ">>>=", "&=", "|=", "^=", "&&=", "||=",
                "??=", "++", "--"}
_PUNCTUATOR = re.compile("|".join(re.escape(p) for p in _PUNCTUATORS))
_NAME = re.compile(r"#?(?:[^\W\d]|\$)[\w$]*", re.UNICODE)
_NAME_PART = re.compile(r"[\w$]*", re.UNICODE)
_NUMBER = re.compile(r"0[xXoObB][\da-fA-F_]+n?|(?:\d[\d_]*\.?[\d_]*|\.\d[\d_]*)(?:[eE][+-]?\d[\d_]*)?n?")
_SPACE = re.compile(r"[^\S\n]+")
_IDENTIFIER = re.compile(r"[A-Za-z_$][\w$]*")
_SPECIFIER = re.compile(r"\./[\w.-]+\.js")


class BundleError(Exception):
    """A module in a form the bundle cannot keep; the text names the file and line."""

    def __init__(self, message, file_name=None, line=None):
        where = f"{file_name}:{line}: " if file_name else ""
        super().__init__(where + message)


class Token:
    __slots__ = ("kind", "text", "start", "end", "line", "newline_before", "depth")

    def __init__(self, kind, text, start, end, line, newline_before, depth):
        self.kind = kind  # name, number, string, template, regex, punct or end
        self.text = text
        self.start = start
        self.end = end
        self.line = line
        self.newline_before = newline_before
        self.depth = depth  # brackets open around the token, ${ of templates included

    def is_(self, kind, text=None):
        return self.kind == kind and (text is None or self.text == text)


def tokenize(source, file_name):
    """The tokens of source; comments and white space are left out."""
    tokens = []
    i, line, n = 0, 1, len(source)
    newline = True
    depth = 0
    brackets = []  # for each open bracket: its character, or "`" for a template's ${

    def fail(message):
        raise BundleError(message, file_name, line)

    def scan_template(j):
        while j < n:
            ch = source[j]
            if ch == "\\":
                j += 2
            elif ch == "`":
                return j + 1, False
            elif ch == "$" and source.startswith("{", j + 1):
                return j + 2, True
            else:
                j += 1
        fail("a template literal that does not end")

    while i < n:
        ch = source[i]
        if ch == "\n":
            line += 1
            newline = True
            i += 1
            continue
        space = _SPACE.match(source, i)
        if space:
            i = space.end()
            continue
        if source.startswith("//", i):
            end = source.find("\n", i)
            i = n if end < 0 else end
            continue
        if source.startswith("/*", i):
            end = source.find("*/", i + 2)
            if end < 0:
                fail("a comment that does not end")
            if "\n" in source[i:end]:
                newline = True
            line += source.count("\n", i, end)
            i = end + 2
            continue

        start = i
        prev = tokens[-1] if tokens else None
        token_depth = depth
        if ch in "'\"":
            j = i + 1
            while True:
                if j >= n or source[j] == "\n":
                    fail("a string that does not end on its line")
                if source[j] == "\\":
                    j += 2
                elif source[j] == ch:
                    break
                else:
                    j += 1
            kind, i = "string", j + 1
        elif ch == "`" or (ch == "}" and brackets and brackets[-1] == "`"):
            if ch == "}":
                brackets.pop()
                depth -= 1
                token_depth = depth
            i, opens = scan_template(i + 1)
            if opens:
                brackets.append("`")
                depth += 1
            kind = "template"
        elif ch == "/" and _regex_may_start(prev):
            j, in_class = i + 1, False
            while True:
                if j >= n or source[j] == "\n":
                    fail("a regular expression that does not end on its line")
                c = source[j]
                if c == "\\":
                    j += 2
                    continue
                if c == "[":
                    in_class = True
                elif c == "]":
                    in_class = False
                elif c == "/" and not in_class:
                    break
                j += 1
            kind, i = "regex", _NAME_PART.match(source, j + 1).end()
        elif ch.isdigit() or (ch == "." and i + 1 < n and source[i + 1].isdigit()):
            kind, i = "number", _NUMBER.match(source, i).end()
        elif ch.isalpha() or ch in "_$#" or ord(ch) > 127:
            match = _NAME.match(source, i)
            if not match:
                fail(f"a character this bundler does not read: {ch!r}")
            kind, i = "name", match.end()
        else:
            match = _PUNCTUATOR.match(source, i)
            if not match:
                fail(f"a character this bundler does not read: {ch!r}")
            kind, i = "punct", match.end()
            text = match.group(0)
            if text in "([{":
                brackets.append(text)
                depth += 1
            elif text in ")]}":
                if not brackets or brackets[-1] != {")": "(", "]": "[", "}": "{"}[text]:
                    fail(f"a {text} that closes no bracket")
                brackets.pop()
                depth -= 1
                token_depth = depth
        tokens.append(Token(kind, source[start:i], start, i, line, newline, token_depth))
        line += source.count("\n", start, i)
        newline = False
    if brackets:
        fail("a bracket or template literal that does not close")
    tokens.append(Token("end", "", n, n, line, True, 0))
    return tokens


def _regex_may_start(prev):
    if prev is None:
        return True
    if prev.kind == "name":
        return prev.text in _KEYWORDS_BEFORE_EXPRESSION
    if prev.kind == "punct":
        return prev.text not in (")", "]", "++", "--")
    return False


class Module:
    """What one module imports, declares and exports, and how its text changes."""

    def __init__(self, file_name, source):
        self.file_name = file_name
        self.source = source
        self.deps = []  # (file name, line) of each import and re-export, in order
        self.imports = []  # (dep, [(imported or "*", local)], line)
        self.local_exports = []  # (exported, local, line)
        self.reexports = []  # (exported or None for export *, dep, imported or "*", line)
        self.declared = {}  # top-level name -> const, let, var, function, class or import
        self.edits = []  # (start, end, replacement)
        self.exported_names = {}  # exported name -> line, as written in the module
        self.exports = None  # exported name -> expression, once resolved


class _Parser:
    def __init__(self, folder, file_name, source):
        self.folder = folder
        self.module = Module(file_name, source)
        self.tokens = tokenize(source, file_name)

    def at(self, j):
        return self.tokens[min(j, len(self.tokens) - 1)]

    def fail(self, message, token):
        raise BundleError(message, self.module.file_name, token.line)

    def expect(self, j, kind, text=None, what=None):
        token = self.at(j)
        if not token.is_(kind, text):
            found = token.text or "the end of the file"
            self.fail(f"expected {what or text or kind} here, found {found}", token)
        return token

    def parse(self):
        tokens = self.tokens
        i = 0
        while tokens[i].kind != "end":
            token = tokens[i]
            prev = tokens[i - 1] if i else None
            property_name = prev is not None and prev.kind == "punct" and prev.text in (".", "?.")
            if token.kind == "name" and not property_name:
                if token.text.startswith(RESERVED_PREFIX):
                    self.fail(f"the name {token.text}: names starting {RESERVED_PREFIX} are the bundle's own", token)
                if token.text == "arguments":
                    self.fail("`arguments`, which a module's top level lacks and the bundle's scope has: "
                              "use rest parameters", token)
                if token.text in ("import", "export") and not self.at(i + 1).is_("punct", ":"):
                    following = self.at(i + 1)
                    if token.text == "import" and following.is_("punct", "("):
                        self.fail("a dynamic import(), which the bundle cannot keep: "
                                  "import the module at the top", token)
                    if token.text == "import" and following.is_("punct", "."):
                        self.fail("import.meta, which the bundle has no value for", token)
                    if token.depth != 0:
                        self.fail(f"an {token.text} inside brackets, which a module cannot have", token)
                    i = self.parse_import(i) if token.text == "import" else self.parse_export(i)
                    continue
                if token.depth == 0 and self.statement_starts(i):
                    self.note_declaration(i)
            i += 1
        self.refuse_assigned_exports()
        return self.module

    def refuse_assigned_exports(self):
        # A function or class declaration may be assigned a new value later,
        # which an importer, holding the first one, would not see.
        module = self.module
        names = {local for _, local, _ in module.local_exports if module.declared.get(local) in ("function", "class")}
        tokens = self.tokens
        for i, token in enumerate(tokens):
            if token.kind != "name" or token.text not in names:
                continue
            prev = tokens[i - 1] if i else None
            if prev is not None and prev.kind == "punct" and prev.text in (".", "?."):
                continue
            after = tokens[i + 1]
            if (after.kind == "punct" and after.text in _ASSIGNMENTS) or (
                    prev is not None and prev.kind == "punct" and prev.text in ("++", "--")):
                self.fail(f"an assignment to the exported {module.declared[token.text]} {token.text}: "
                          "an importer would keep its first value", token)

    def statement_starts(self, i):
        if i == 0:
            return True
        prev = self.tokens[i - 1]
        if prev.kind == "punct" and prev.text in (";", "}"):
            return True
        if prev.kind == "name" and prev.text in ("export", "default"):
            return True
        # A line break ends a statement after a token that can end one.
        return self.tokens[i].newline_before and (
            prev.kind in ("name", "number", "string", "template", "regex") or prev.text in (")", "]"))

    def note_declaration(self, i):
        token = self.tokens[i]
        j = i
        if token.text == "async" and self.at(i + 1).is_("name", "function") and not self.at(i + 1).newline_before:
            j += 1
        word = self.at(j).text
        if word not in ("const", "let", "var", "function", "class"):
            return
        j += 1
        if self.at(j).is_("punct", "*") and word == "function":
            j += 1
        if self.at(j).kind == "name":
            self.module.declared.setdefault(self.at(j).text, word)

    def resolve(self, token):
        specifier = token.text[1:-1]
        if not _SPECIFIER.fullmatch(specifier):
            self.fail(f"the module '{specifier}': only modules of the page's folder, as './name.js', "
                      "are bundled", token)
        dep = specifier[2:]
        if not os.path.isfile(os.path.join(self.folder, dep)):
            self.fail(f"the module '{specifier}', which does not exist", token)
        self.module.deps.append((dep, token.line))
        return dep

    def statement_end(self, j, start):
        """The token after an import or export that ends at token j - 1."""
        token = self.at(j)
        if token.is_("punct", ";"):
            return j + 1, token.end
        if token.kind == "end" or token.newline_before:
            return j, self.tokens[j - 1].end
        self.fail(f"{token.text} after the statement that starts on line {start.line}: "
                  "the bundle takes none (end the statement with ';')", token)

    def specifiers(self, j):
        """The names in { a, b as c }: [(name, alias)] and the token after }."""
        pairs = []
        j += 1
        while not self.at(j).is_("punct", "}"):
            name = self.expect(j, "name", what="a name")
            alias = name.text
            j += 1
            if self.at(j).is_("name", "as"):
                alias = self.expect(j + 1, "name", what="a name after as").text
                j += 2
            pairs.append((name.text, alias))
            if self.at(j).is_("punct", ","):
                j += 1
            elif not self.at(j).is_("punct", "}"):
                self.expect(j, "punct", "}", "',' or '}'")
        return pairs, j + 1

    def remove(self, start, end):
        # Blank lines in place of the statement keep the lines of the rest.
        self.module.edits.append((start, end, "\n" * self.module.source.count("\n", start, end)))

    def parse_import(self, i):
        start = self.tokens[i]
        j = i + 1
        bindings = []
        if self.at(j).kind == "string":
            dep = self.resolve(self.at(j))
            j += 1
        else:
            if self.at(j).kind == "name":
                bindings.append(("default", self.at(j).text))
                j += 1
                if self.at(j).is_("punct", ","):
                    j += 1
                else:
                    self.expect(j, "name", "from")
            if self.at(j).is_("punct", "*"):
                self.expect(j + 1, "name", "as")
                bindings.append(("*", self.expect(j + 2, "name", what="a name").text))
                j += 3
            elif self.at(j).is_("punct", "{"):
                pairs, j = self.specifiers(j)
                bindings.extend(pairs)
            elif not bindings:
                self.expect(j, "punct", "{", "'{', '*' or a name")
            self.expect(j, "name", "from")
            dep = self.resolve(self.expect(j + 1, "string", what="a module name"))
            j += 2
        j, end = self.statement_end(j, start)
        for _, local in bindings:
            self.module.declared[local] = "import"
        self.module.imports.append((dep, bindings, start.line))
        self.remove(start.start, end)
        return j

    def add_export(self, name, token):
        if name == "__proto__":
            self.fail("an export named __proto__, which the namespace object cannot hold", token)
        exported = self.module.exported_names
        if name in exported:
            self.fail(f"{name} is exported twice (also on line {exported[name]})", token)
        exported[name] = token.line

    def initializer_end(self, j, start):
        """The index of the ';' that ends a declaration; refuses a second name."""
        while True:
            token = self.at(j)
            if token.depth == 0 and token.is_("punct", ";"):
                return j
            if token.kind == "end" or (token.depth == 0 and token.kind == "name"
                                       and token.text in ("import", "export") and token.newline_before):
                self.fail("an export that does not end with ';', which the bundle needs to see where it ends",
                          start)
            if token.depth == 0 and token.is_("punct", ","):
                self.fail("an export with a second name: export each name on its own", token)
            j += 1

    def parse_export(self, i):
        start = self.tokens[i]
        module = self.module
        following = self.at(i + 1)
        if following.is_("punct", "{"):
            pairs, j = self.specifiers(i + 1)
            if self.at(j).is_("name", "from"):
                dep = self.resolve(self.expect(j + 1, "string", what="a module name"))
                for name, alias in pairs:
                    self.add_export(alias, start)
                    module.reexports.append((alias, dep, name, start.line))
                j += 2
            else:
                for name, alias in pairs:
                    self.add_export(alias, start)
                    module.local_exports.append((alias, name, start.line))
            j, end = self.statement_end(j, start)
            self.remove(start.start, end)
            return j
        if following.is_("punct", "*"):
            j = i + 2
            alias = None
            if self.at(j).is_("name", "as"):
                alias = self.expect(j + 1, "name", what="a name").text
                self.add_export(alias, start)
                j += 2
            self.expect(j, "name", "from")
            dep = self.resolve(self.expect(j + 1, "string", what="a module name"))
            module.reexports.append((alias, dep, "*", start.line))
            j, end = self.statement_end(j + 2, start)
            self.remove(start.start, end)
            return j
        if following.is_("name", "default"):
            self.add_export("default", start)
            j = i + 2
            head = self.at(j)
            if head.is_("name", "async") and self.at(j + 1).is_("name", "function"):
                j += 1
            if self.at(j).text in ("function", "class") and self.at(j).kind == "name":
                k = j + 1
                if self.at(k).is_("punct", "*"):
                    k += 1
                name = self.at(k)
                if name.kind != "name" or name.text == "extends":
                    self.fail("an anonymous default function or class: give it a name", start)
                module.declared.setdefault(name.text, self.at(j).text)
                module.local_exports.append(("default", name.text, start.line))
                module.edits.append((start.start, head.start, ""))
                return i + 2
            # export default EXPRESSION; an anonymous function in it is named
            # "default", as a property's value is named by its key.
            semicolon = self.tokens[self.initializer_end(j, start)]
            module.edits.append((start.start, head.start, f"const {DEFAULT_LOCAL} = {{ default: "))
            module.edits.append((semicolon.start, semicolon.start, " }.default"))
            module.declared[DEFAULT_LOCAL] = "const"
            module.local_exports.append(("default", DEFAULT_LOCAL, start.line))
            return i + 2
        j = i + 1
        if following.is_("name", "async") and self.at(j + 1).is_("name", "function"):
            j += 1
        word = self.at(j)
        if word.kind == "name" and word.text in ("let", "var"):
            self.fail(f"export {word.text}: an importer would keep the value of the moment its module ran; "
                      "export a const, or a function that returns the value", start)
        if word.kind != "name" or word.text not in ("const", "function", "class"):
            self.fail(f"an export of a form the bundle does not take: export {following.text}", start)
        k = j + 1
        if word.text == "function" and self.at(k).is_("punct", "*"):
            k += 1
        name = self.at(k)
        if name.kind != "name":
            self.fail("an export of a pattern: export each name as a const of its own", start)
        if word.text == "const":
            self.initializer_end(k + 1, start)
        self.add_export(name.text, start)
        module.declared.setdefault(name.text, word.text)
        module.local_exports.append((name.text, name.text, start.line))
        module.edits.append((start.start, following.start, ""))
        return i + 1


def module_variable(file_name):
    return RESERVED_PREFIX + "module_" + re.sub(r"\W", "_", file_name[:-3])


def _key(name):
    return name if _IDENTIFIER.fullmatch(name) else json.dumps(name)


def _load(folder, entry):
    """The modules entry needs, each after those it imports."""
    modules = {}
    order = []
    variables = {}

    def visit(file_name, chain):
        if file_name in modules:
            return
        with open(os.path.join(folder, file_name), encoding="utf-8") as f:
            module = _Parser(folder, file_name, f.read()).parse()
        variable = module_variable(file_name)
        if variable in variables:
            raise BundleError(f"{file_name} and {variables[variable]} would share the bundle's name {variable}: "
                              "rename one")
        variables[variable] = file_name
        chain = chain + [file_name]
        for dep, line in module.deps:
            if dep in chain:
                circle = " -> ".join(chain[chain.index(dep):] + [dep])
                raise BundleError(f"the modules import each other in a circle: {circle}", file_name, line)
            visit(dep, chain)
        modules[file_name] = module
        order.append(module)

    visit(entry, [])
    return order, modules


def _resolve_exports(module, modules):
    exports = {}
    for exported, local, line in module.local_exports:
        kind = module.declared.get(local)
        if kind in ("let", "var"):
            raise BundleError(f"exports {local}, a {kind}: an importer would keep the value of the moment its "
                              "module ran; export a const, or a function that returns the value",
                              module.file_name, line)
        if kind is None:
            raise BundleError(f"exports {local}, which it does not declare at its top level as one name of a "
                              "const, function, class or import", module.file_name, line)
        exports[exported] = local
    starred = {}
    for exported, dep, imported, line in module.reexports:
        dep_exports = modules[dep].exports
        if imported == "*":
            if exported is not None:
                exports[exported] = module_variable(dep)
                continue
            for name in dep_exports:
                if name == "default" or name in module.exported_names:
                    continue
                if name in starred:
                    raise BundleError(f"{name} comes from both {starred[name]} and {dep} through export *: "
                                      "export it by name", module.file_name, line)
                starred[name] = dep
                exports[name] = f"{module_variable(dep)}[{json.dumps(name)}]"
            continue
        if imported not in dep_exports:
            raise BundleError(f"re-exports {imported} from {dep}, which does not export it", module.file_name, line)
        exports[exported] = f"{module_variable(dep)}[{json.dumps(imported)}]"
    return exports


def _apply_edits(source, edits):
    parts = []
    last = 0
    for start, end, replacement in sorted(edits, key=lambda edit: (edit[0], edit[1])):
        parts.append(source[last:start])
        parts.append(replacement)
        last = end
    parts.append(source[last:])
    return "".join(parts)


def check_syntax(script):
    """Parses script as a classic script with Node.js; a BundleError if it does not parse."""
    node = shutil.which("node")
    if node is None:
        raise BundleError("Node.js (node) is needed to check the bundled script")
    checker = ("const vm = require('vm'); const fs = require('fs');"
               "try { new vm.Script(fs.readFileSync(0, 'utf8'), { filename: 'bundle.js' }); }"
               "catch (e) { console.error(String(e.stack).split('\\n').slice(0, 5).join('\\n')); process.exit(1); }")
    result = subprocess.run([node, "-e", checker], input=script, capture_output=True, text=True, check=False)
    if result.returncode != 0:
        raise BundleError("the bundled script does not parse as a classic script:\n" + result.stderr.strip())


def bundle(folder, entry):
    """The classic script of entry and the modules of folder that it imports."""
    order, modules = _load(folder, entry)
    parts = []
    for module in order:
        module.exports = _resolve_exports(module, modules)
        header = ["'use strict';"]
        for dep, bindings, line in module.imports:
            dep_exports = modules[dep].exports
            named = []
            for imported, local in bindings:
                if imported == "*":
                    header.append(f"const {local} = {module_variable(dep)};")
                    continue
                if imported not in dep_exports:
                    what = "a default export" if imported == "default" else imported
                    raise BundleError(f"imports {what} from {dep}, which does not export it", module.file_name, line)
                named.append(local if imported == local else f"{_key(imported)}: {local}")
            if named:
                header.append(f"const {{ {', '.join(named)} }} = {module_variable(dep)};")
        entries = ", ".join(f"{_key(name)}: {value}" if name != value else name
                            for name, value in sorted(module.exports.items()))
        namespace = ("Object.freeze(Object.defineProperty({ __proto__: null" + (", " + entries if entries else "")
                     + " }, Symbol.toStringTag, { value: 'Module' }))")
        scope = "\n".join([*header, _apply_edits(module.source, module.edits), f"return {namespace};"])
        if module.file_name == entry:
            parts.append(f"(function () {{\n{scope}\n}})();")
        else:
            parts.append(f"const {module_variable(module.file_name)} = (function () {{\n{scope}\n}})();")
    script = "\n".join(parts)
    check_syntax(script)
    return script
