// Every golden case of tests/cases through the page, byte for byte: the page
// opens the fixture through its file input (analysis, /t), or loads it, or
// shows the usage screen, and must show the expected file's text and the
// exit code. The cases come from tests/cases/CMakeLists.txt, so a new case
// is run here too.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import * as h from './harness.mjs';

const casesDir = join(h.sourceDir, 'tests/cases');

// fsprog_case(<name> EXIT <code> ARGS <arguments...> [ENVIRONMENT <VAR=value>...])
function goldenCases() {
  const text = readFileSync(join(casesDir, 'CMakeLists.txt'), 'utf8');
  const cases = [];
  for (const match of text.matchAll(/^fsprog_case\(([^)]*)\)/gm)) {
    const words = match[1].trim().split(/\s+/);
    const name = words[0];
    const exit = words[words.indexOf('EXIT') + 1];
    const argsEnd = words.indexOf('ENVIRONMENT') > 0 ? words.indexOf('ENVIRONMENT') : words.length;
    const args = words.slice(words.indexOf('ARGS') + 1, argsEnd);
    const environment = words.slice(argsEnd + 1);
    cases.push({ name, exit, args, environment });
  }
  return cases;
}

function describe(c) {
  const usage = c.args.some((a) => ['/h', '/H', '/?'].includes(a));
  const analyse = c.args.some((a) => a === '/t' || a === '/T');
  const file = c.args.find((a) => !a.startsWith('/'));
  return {
    mode: usage ? 'usage' : analyse ? 'analyse' : 'load',
    file: file === undefined ? undefined : join(casesDir, file),
    // The usage screen ends with 256 in the page, where no 8-bit exit status
    // folds it; every other code is the same as the command line's.
    exit: c.exit === '${usage_exit}' ? 256 : Number(c.exit),
    noHid: c.environment.some((e) => e.startsWith('${no_hid}')),
    expected: readFileSync(join(casesDir, `${c.name}.expected`), 'latin1').replaceAll('@FSPROG@', 'fsprog'),
  };
}

function isRegularFile(path) {
  try {
    return statSync(path).isFile();
  } catch {
    return false;
  }
}

const suite = h.servePageInBrowser();

const cases = goldenCases();
test('the golden cases are found', () => {
  assert.ok(cases.some((c) => c.name === 'example'), 'tests/cases/CMakeLists.txt has no case "example"');
});

for (const c of cases) {
  const spec = describe(c);
  // A case about a file that cannot be opened (missing, a directory) has no
  // counterpart: the page always holds the file it runs on.
  const applies = spec.mode === 'usage' || isRegularFile(spec.file);
  test(`case ${c.name} (${spec.mode})`, { skip: applies ? false : 'the page always holds its file' }, async () => {
    const { page, errors } = await h.openPage(suite.browser, suite.server.url,
      spec.noHid ? { absent: true } : { devices: [], granted: true });
    let result;
    if (spec.mode === 'usage') {
      result = await h.runAndRead(page, () => page.click('#usage'));
    } else {
      result = await h.openFile(page, spec.file);
      if (spec.mode === 'load') result = await h.loadAndRead(page, () => page.click('#load'));
    }
    assert.equal(result.text, spec.expected);
    assert.equal(result.code, spec.exit);
    assert.deepEqual(errors, []);
    await page.close();
  });
}
