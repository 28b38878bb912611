// The page as a user meets it: the notice without WebHID, the accessibility
// tree, keyboard use, focus and contrast, line numbers, opening (picker and
// drag and drop) and saving files, bytes the editor cannot show, files too
// large for the page and failures inside its program, long listings, the
// Content-Security-Policy, no request beyond the page itself, and the page
// opened from disk.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { closeSync, mkdtempSync, openSync, readFileSync, rmSync, writeFileSync, writeSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import * as h from './harness.mjs';
import { linux, runLinux } from './linux.mjs';

const cases = join(h.sourceDir, 'tests/cases');
const vendorDevice = { vendorId: 0x2c7e, productId: 0x3102, collections: h.collections.vendor() };
const kMaxFileBytes = 4 * 1024 * 1024;
const kMaxFileLines = 200000;
const kLimits = 'the page takes files of up to 4 MiB and 200,000 lines. Check it with the command line';

const suite = h.servePageInBrowser();
let work;
before(() => {
  work = mkdtempSync(join(tmpdir(), 'fsprog-page-'));
});
after(() => {
  rmSync(work, { recursive: true, force: true });
});

test('without navigator.hid the notice shows, points to the command line, and analysis works', async () => {
  const { page, errors } = await h.openPage(suite.browser, suite.server.url, { absent: true });
  const notice = await page.$eval('#no-webhid', (e) => ({ shown: !e.hidden && e.offsetHeight > 0, text: e.textContent }));
  assert.ok(notice.shown, 'the notice is hidden');
  assert.match(notice.text, /no WebHID/);
  assert.match(notice.text, /command-line program fsprog/);
  await h.checkAxe(page, 'no WebHID');
  const shown = await page.$eval('#output', (e) => e.textContent);
  assert.equal(shown, h.readText(join(cases, 'example.expected')));
  assert.deepEqual(errors, []);
  await page.close();

  const withHid = await h.openPage(suite.browser, suite.server.url, { devices: [], granted: true });
  assert.equal(await withHid.page.$eval('#no-webhid', (e) => e.hidden), true);
  await withHid.page.close();
});

test('the accessibility tree names every control, the editor, the output and the status', async () => {
  const { page } = await h.openPage(suite.browser, suite.server.url);
  const tree = await page.accessibility.snapshot({ interestingOnly: true });
  const nodes = [];
  (function walk(node) {
    nodes.push(node);
    (node.children || []).forEach(walk);
  })(tree);
  const named = (role, name) => nodes.find((n) => n.role === role && n.name === name);
  for (const name of ['Open file…', 'Save', 'Analyse', 'Load into foot switch', 'Usage (/h)', 'Edit FS2', 'Add the switch']) {
    assert.ok(named('button', name), `no button "${name}"`);
  }
  assert.ok(named('combobox', 'Model'), 'no model list');
  assert.ok(named('checkbox', 'Do not save the settings in the foot switch (NOSAVE)'));
  const editor = nodes.find((n) => n.role === 'textbox' && n.multiline);
  assert.ok(editor, 'no multi-line text box');
  assert.equal(editor.name, 'Definition file TolvarCode.txt');
  assert.match(editor.description, /drop one onto the editor/);
  assert.ok(nodes.find((n) => n.role === 'status'), 'no status');
  assert.ok(nodes.find((n) => n.name === 'Output of fsprog'), 'no output region');
  assert.ok(named('heading', 'Definition file TolvarCode.txt'));
  assert.ok(named('heading', 'FS2: when pressed Ctrl+C; when released Ctrl+V'));
  // Nothing a user can reach is without a name.
  const interactive = ['button', 'textbox', 'link', 'checkbox', 'combobox', 'radio', 'searchbox'];
  const unnamed = nodes.filter((n) => interactive.includes(n.role) && !n.name);
  assert.deepEqual(unnamed, []);
  // The line numbers are hidden from the tree: they would be read as text.
  assert.ok(!nodes.some((n) => n.role === 'StaticText' && /^1\n2\n3/.test(n.name || '')));
  await page.close();
});

test('keyboard: Tab reaches every control in reading order, focus is visible, Enter runs a button', async () => {
  const { page } = await h.openPage(suite.browser, suite.server.url);
  const visited = [];
  for (let i = 0; i < 40; ++i) {
    await page.keyboard.press('Tab');
    const v = await page.evaluate(() => {
      const element = document.activeElement;
      const style = getComputedStyle(element);
      return { id: element === document.body ? 'BODY' : element.id || element.dataset.focus || element.textContent.trim(),
               outline: `${style.outlineStyle} ${style.outlineWidth}`, tag: element.tagName };
    });
    visited.push(v);
    if (v.tag === 'BODY') break;
  }
  const ids = visited.map((v) => v.id);
  assert.deepEqual(ids.slice(0, 7), ['open', 'save', 'load', 'usage', 'model', 'nosave', 'default-tbl']);
  assert.deepEqual(ids.slice(7, 9), ['s0:edit', 's0:remove']);
  const order = ['add-switch', 'add-switch-button', 'editor', 'analyse', 'save-output', 'find', 'find-next',
    'find-previous', 'output'];
  const at = order.map((id) => ids.indexOf(id));
  assert.ok(at.every((index, i) => index > 8 && (i === 0 || index === at[i - 1] + 1)), ids.join(' '));
  for (const v of visited.filter((x) => x.tag !== 'BODY')) {
    assert.match(v.outline, /^solid [3-9]px$/, `focus on ${v.id} shows ${v.outline}`);
  }
  // Back to "Usage (/h)" from the model list with Shift+Tab, and run it with Enter.
  await page.focus('#model');
  await page.keyboard.down('Shift');
  await page.keyboard.press('Tab');
  await page.keyboard.up('Shift');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'usage');
  const result = await h.runAndRead(page, () => page.keyboard.press('Enter'));
  assert.equal(result.code, 256);
  await page.close();
});

test('text and controls have enough contrast (WCAG AA, 4.5:1)', async () => {
  const { page } = await h.openPage(suite.browser, suite.server.url, { absent: true });
  await page.$eval('#status', (e) => e.classList.add('failed'));
  const ratios = await page.evaluate(() => {
    function rgb(text) {
      const [r, g, b, a] = text.match(/[\d.]+/g).map(Number);
      return { r, g, b, a: a === undefined ? 1 : a };
    }
    function luminance({ r, g, b }) {
      const channel = (v) => {
        v /= 255;
        return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
      };
      return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b);
    }
    function background(element) {
      for (let e = element; e; e = e.parentElement) {
        const color = rgb(getComputedStyle(e).backgroundColor);
        if (color.a > 0) return color;
      }
      return { r: 255, g: 255, b: 255, a: 1 };
    }
    const selectors = ['h1', '.tagline', '#editor-heading', '#editor', '#editor-gutter', '#output',
      '#output-gutter', '#status', '.hint', '#open', '#load', '#no-webhid p', 'footer p',
      '.summary', '.explain', '#model'];
    return selectors.map((selector) => {
      const element = document.querySelector(selector);
      const fore = luminance(rgb(getComputedStyle(element).color));
      const back = luminance(background(element));
      return [selector, (Math.max(fore, back) + 0.05) / (Math.min(fore, back) + 0.05)];
    });
  });
  for (const [selector, ratio] of ratios) {
    assert.ok(ratio >= 4.5, `${selector} has a contrast of ${ratio.toFixed(2)}:1`);
  }
  await page.close();
});

// The labels a gutter shows: only the lines in view are drawn.
async function gutterLabels(page, id, scroll) {
  return page.evaluate(async (gutterId, scrollTo) => {
    const gutter = document.getElementById(gutterId);
    const scroller = gutter.nextElementSibling;
    if (scrollTo === 'end') scroller.scrollTop = scroller.scrollHeight;
    await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
    return gutter.textContent.split('\n');
  }, id, scroll);
}

test('the line numbers: the editor numbers its lines; each output line shows the line it came from', async () => {
  const { page, errors } = await h.openPage(suite.browser, suite.server.url);
  const example = readFileSync(join(h.sourceDir, 'examples/TolvarCode.txt'), 'latin1');
  const editorLines = example.split('\n').length;
  const top = await gutterLabels(page, 'editor-gutter');
  assert.deepEqual(top, top.map((_, i) => String(i + 1)));
  assert.ok(top.length >= 10, `${top.length} line numbers in view`);
  assert.equal((await gutterLabels(page, 'editor-gutter', 'end')).at(-1), String(editorLines));
  // Every output line of the example's analysis beside the line it comes
  // from; the closing empty line, printed after the file is closed, comes
  // from none.
  assert.deepEqual(await gutterLabels(page, 'output-gutter'),
    ['5', '6', '9', '11', '12', '14', '16', '17', '18', '19', '20', '22', '24', '25', '']);
  // Typing a last line without a line feed: the analysis follows and
  // numbers it.
  await page.focus('#editor');
  await page.evaluate(() => {
    const editor = document.getElementById('editor');
    editor.setSelectionRange(editor.value.length, editor.value.length);
  });
  const result = await h.runAndRead(page, () => page.keyboard.type('FS5 KEY STATE CODE=04 SHIFT=1'));
  const lines = result.text.split('\n');
  const at = lines.indexOf('FS 5  Key State                Code= 0x04 ,Combination=2 ');
  assert.ok(at >= 0, result.text);
  const labels = await gutterLabels(page, 'output-gutter');
  assert.equal(labels[at], String(editorLines));
  assert.equal(labels[at + 1], '');
  assert.equal(result.code, 0);
  assert.deepEqual(errors, []);
  await page.close();
});

const downloads = (page) => h.downloads(page, work);

test('Save downloads the file under its name: untouched byte for byte, edited with its CRLF line ends', async () => {
  const { page, errors } = await h.openPage(suite.browser, suite.server.url);
  const saved = await downloads(page);
  const crlf = join(cases, 'twelve_lines_crlf.txt');
  const opened = await h.openFile(page, crlf);
  assert.equal(opened.text, h.readText(join(cases, 'twelve_lines_crlf.expected')));
  assert.equal(await page.$eval('#file-name', (e) => e.textContent), 'twelve_lines_crlf.txt');
  const original = readFileSync(crlf);
  assert.ok((await saved('twelve_lines_crlf.txt')).equals(original));

  await page.focus('#editor');
  await page.evaluate(() => {
    const editor = document.getElementById('editor');
    editor.setSelectionRange(editor.value.length, editor.value.length);
  });
  await h.runAndRead(page, () => page.keyboard.type('AUX9 KEY STATE CODE=05\n'));
  const edited = await saved('twelve_lines_crlf.txt');
  assert.equal(edited.toString('latin1'), original.toString('latin1') + 'AUX9 KEY STATE CODE=05\r\n');
  assert.deepEqual(errors, []);
  await page.close();
});

test('a file dropped onto the editor is opened and analysed', async () => {
  const { page, errors } = await h.openPage(suite.browser, suite.server.url);
  const content = readFileSync(join(cases, 'twelve_lines.txt'), 'latin1');
  const result = await h.runAndRead(page, () => page.evaluate((text) => {
    const transfer = new DataTransfer();
    transfer.items.add(new File([text], 'dropped.txt', { type: 'text/plain' }));
    const zone = document.getElementById('drop-zone');
    zone.dispatchEvent(new DragEvent('dragover', { dataTransfer: transfer, bubbles: true, cancelable: true }));
    zone.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
  }, content));
  assert.equal(result.text, h.readText(join(cases, 'twelve_lines.expected')));
  assert.equal(await page.$eval('#file-name', (e) => e.textContent), 'dropped.txt');
  assert.equal(await page.$eval('#editor', (e) => e.value), content);
  assert.deepEqual(errors, []);
  await page.close();
});

// Files with bytes the editor cannot show as they are: what the notice says,
// and what removing them leaves.
const kHiddenFiles = [
  { name: 'bom.txt', bytes: '\xef\xbb\xbfPID=3102\nFS1 KEY STATE CODE=04\n',
    notice: /^Line 1: a UTF-8 byte-order mark before line 1/, removed: 'PID=3102\nFS1 KEY STATE CODE=04\n' },
  { name: 'lone-cr.txt', bytes: 'PID=3102\rFS1 KEY STATE CODE=04\n',
    notice: /^Line 1: carriage returns that end no line/, removed: 'PID=3102\nFS1 KEY STATE CODE=04\n' },
  { name: 'nul.txt', bytes: 'PID=3102\nFS1 KEY STATE CODE=04\x00 SHIFT=1\n',
    notice: /^Line 2: NUL bytes/, removed: 'PID=3102\nFS1 KEY STATE CODE=04 SHIFT=1\n' },
  { name: 'latin1.txt', bytes: '; Fu\xdfschalter\nPID=3102\nFS1 KEY\xa0STATE CODE=04\n',
    notice: /^Lines 1, 3: bytes that are not UTF-8/, removed: '; Fuschalter\nPID=3102\nFS1 KEYSTATE CODE=04\n' },
];

for (const f of kHiddenFiles) {
  test(`bytes the editor cannot show (${f.name}): named when it opens, kept through a no-op edit and Save`,
    { skip: linux ? false : 'needs the Linux fsprog (FSPROG_LINUX)' }, async () => {
      const path = join(work, f.name);
      writeFileSync(path, Buffer.from(f.bytes, 'latin1'));
      const { page, errors } = await h.openPage(suite.browser, suite.server.url);
      const saved = await downloads(page);
      const opened = await h.openFile(page, path);
      // The analysis of the file as opened is the command line's.
      assert.equal(opened.text, runLinux([path, '/t'], work).text);
      const notice = await page.$eval('#hidden-bytes', (e) => ({ shown: !e.hidden, items: [...e.querySelectorAll('li')].map((li) => li.textContent) }));
      assert.ok(notice.shown);
      assert.match(notice.items.join('\n'), f.notice);
      // A character typed at the end of the last line and deleted again.
      await page.focus('#editor');
      await page.evaluate(() => {
        const editor = document.getElementById('editor');
        editor.setSelectionRange(editor.value.length, editor.value.length);
      });
      await page.keyboard.type('x');
      const noOp = await h.runAndRead(page, () => page.keyboard.press('Backspace'));
      assert.equal(noOp.text, opened.text);
      assert.equal((await saved(f.name)).toString('latin1'), f.bytes);
      // Removing them is one explicit step; then the file reads as it shows.
      const removed = await h.runAndRead(page, () => page.click('#hidden-bytes-remove'));
      assert.equal(await page.$eval('#hidden-bytes', (e) => e.hidden), true);
      assert.equal((await saved(f.name)).toString('latin1'), f.removed);
      writeFileSync(path, Buffer.from(f.removed, 'latin1'));
      assert.equal(removed.text, runLinux([path, '/t'], work).text);
      assert.deepEqual(errors, []);
      await page.close();
    });
}

// Makes a file of `lines` copies of `line`, written in blocks.
function bigFile(name, line, lines) {
  const path = join(work, name);
  const block = Buffer.from(line.repeat(10000), 'latin1');
  const fd = openSync(path, 'w');
  for (let done = 0; done < lines; done += 10000) {
    writeSync(fd, done + 10000 <= lines ? block : Buffer.from(line.repeat(lines - done), 'latin1'));
  }
  closeSync(fd);
  return path;
}

// Opens a file that the page refuses, and returns what the status says.
async function refused(page, path) {
  const result = await h.openFile(page, path);
  assert.equal(result.code, null);
  assert.equal(result.failed, true);
  assert.equal(await page.$eval('#output', (e) => e.dataset.lineCount), '0');
  return result.status;
}

test('the size limits: at 4 MiB and at 200,000 lines a file analyses; beyond, and at 10 million lines, it is refused with a clear message', async () => {
  const { page, errors } = await h.openPage(suite.browser, suite.server.url);
  // 4 MiB exactly: key lines, and a comment that fills the rest.
  const line = 'FS1 KEY STATE CODE=04 SHIFT=1\n';
  const count = Math.floor(kMaxFileBytes / line.length);
  const atLimit = bigFile('at-limit.txt', line, count);
  writeFileSync(atLimit, Buffer.from(`;${'x'.repeat(kMaxFileBytes - count * line.length - 2)}\n`), { flag: 'a' });
  assert.equal(readFileSync(atLimit).length, kMaxFileBytes);
  const analysed = await h.openFile(page, atLimit);
  assert.equal(analysed.code, 0, analysed.status);
  // One entry a key line, then the summary: no PID line, and the empty line.
  assert.equal(await page.$eval('#output', (e) => Number(e.dataset.lineCount)), count + 2);
  assert.deepEqual((await gutterLabels(page, 'output-gutter', 'end')).slice(-3), [String(count), '', '']);
  assert.match(await page.$eval('#pedals-body', (e) => e.textContent), /more than the pedals view shows/);

  // One byte more: refused before it is read.
  const overLimit = join(work, 'over-limit.txt');
  writeFileSync(overLimit, Buffer.concat([readFileSync(atLimit), Buffer.from('x')]));
  rmSync(atLimit);
  assert.equal(await refused(page, overLimit),
    `over-limit.txt was not opened: it has 4,194,305 bytes, and ${kLimits}: fsprog over-limit.txt /t`);
  assert.equal(await page.$eval('#file-name', (e) => e.textContent), 'at-limit.txt');
  await h.checkAxe(page, 'a file refused, beside a long listing and the view\'s notice');
  rmSync(overLimit);

  // 200,000 lines analyse; one more is refused.
  const manyLines = bigFile('many-lines.txt', '\n', kMaxFileLines);
  const many = await h.openFile(page, manyLines);
  assert.equal(many.text, 'Key code was not found.\nPID was not found.\n\n');
  writeFileSync(manyLines, 'FS1 KEY STATE CODE=04', { flag: 'a' });
  assert.equal(await refused(page, manyLines),
    `many-lines.txt was not opened: it has 200,001 lines, and ${kLimits}: fsprog many-lines.txt /t`);

  // Ten million lines, key lines or empty ones.
  for (const [name, text, bytes] of [['ten-million.txt', 'FS1 KEY STATE CODE=04\n', '220,000,000'],
                                     ['ten-million-empty.txt', '\n', '10,000,000']]) {
    const path = bigFile(name, text, 10_000_000);
    assert.equal(await refused(page, path),
      `${name} was not opened: it has ${bytes} bytes, and ${kLimits}: fsprog ${name} /t`);
    rmSync(path);
  }
  assert.deepEqual(errors, []);
  await page.close();
});

// Two ways to run out, with the module's memory kept from growing: a file
// whose bytes the module cannot take in (its allocation fails, which is
// checked before anything is written), and one it takes in but then runs
// out with (it aborts, and the page starts a new module). The sizes suit
// the module's 4 MB start; the number of aborts pins which way it went.
const kOutOfMemory = [
  { what: 'the file\'s bytes do not fit', name: 'bytes-do-not-fit.txt', bytes: 3600000, aborts: 0 },
  { what: 'the run aborts', name: 'run-aborts.txt', bytes: 3300000, aborts: 2 },
];

for (const c of kOutOfMemory) {
  test(`out of memory (${c.what}): the run ends on screen naming the file, and the next run works`, async () => {
    const { page, errors } = await h.openPage(suite.browser, suite.server.url, undefined, h.failableMemory);
    const line = 'FS1 KEY STATE CODE=04 SHIFT=1\n';
    const path = bigFile(c.name, line, Math.floor(c.bytes / line.length));
    await page.evaluate(() => { window.failGrowth = true; });
    const failed = await h.openFile(page, path);
    assert.equal(failed.status, `${c.name}: the page ran out of memory. Check it with the command line: fsprog ${c.name} /t`);
    assert.equal(failed.failed, true);
    assert.equal(failed.busy, 'false');
    assert.equal(failed.text, '', 'an earlier run\'s result is shown');
    assert.match(await page.$eval('#pedals-body', (e) => e.textContent),
      new RegExp(`^The pedals view cannot show this file\\. ${c.name.replace('.', '\\.')}: the page ran out of memory`));
    assert.equal(errors.filter((e) => /^Aborted\(/.test(e)).length, c.aborts, errors.join('\n'));
    await h.checkAxe(page, 'out of memory');
    // The next run works, with a new module where the old one aborted.
    await page.evaluate(() => { window.failGrowth = false; });
    const next = await h.openFile(page, join(cases, 'twelve_lines.txt'));
    assert.equal(next.code, 0);
    assert.equal(next.text, h.readText(join(cases, 'twelve_lines.expected')));
    assert.match(await page.$eval('#pedals-body', (e) => e.textContent), /FS1: while held A/);
    assert.deepEqual(errors.filter((e) => !/^Aborted\(/.test(e)), []);
    await page.close();
  });
}

test('the description: the fields of Core.describe\'s answer documented in core.js are those the module names', async () => {
  const { page, errors } = await h.openPage(suite.browser, suite.server.url);
  // The layout from a module of the page's own WebAssembly.
  const layout = await page.evaluate(async () => {
    const wasmBinary = Uint8Array.from(atob(kWasmBase64), (c) => c.charCodeAt(0));
    const module = await createFsprog({ wasmBinary });
    const text = module._fsprog_description_layout();
    return JSON.parse(new TextDecoder().decode(
      module.HEAPU8.subarray(text, module.HEAPU8.indexOf(0, text))));
  });
  const source = readFileSync(join(h.sourceDir, 'web/page/core.js'), 'utf8');
  const documented = (typedef) => {
    const block = new RegExp(`@typedef \\{object\\} ${typedef}\\n([\\s\\S]*?)\\*/`).exec(source)[1];
    return [...block.matchAll(/@property \{[^}]*\} (\w+)/g)].map((m) => m[1]).sort();
  };
  // "version", "lineCount" and "flags" shape the answer; the flags' names are fields.
  const fields = (words, flags) =>
    [...words.filter((name) => !['version', 'lineCount', 'flags'].includes(name)), ...flags].sort();
  assert.deepEqual(documented('LineInfo'), fields(layout.line, layout.lineFlags));
  assert.deepEqual(documented('Description'), ['lines', ...fields(layout.header, layout.headerFlags)].sort());
  assert.ok(layout.lineFlags.includes('endsMacro') && layout.lineFlags.includes('afterEnd'));
  assert.deepEqual(errors, []);
  await page.close();
});

test('an internal error inside the program ends the load on screen, and the next load works', async () => {
  // A device whose description throws: an error in the browser's own code
  // that reaches the module while it enumerates.
  const { page, errors } = await h.openPage(suite.browser, suite.server.url,
    { devices: [vendorDevice, { ...vendorDevice, throwingCollections: true }], granted: true, chooserPicks: [1] });
  await h.openFile(page, join(h.sourceDir, 'tests/kernel/five-lines.txt'));
  const broken = await h.loadAndRead(page, () => page.click('#load'));
  assert.match(broken.summary, /^The load failed: five-lines\.txt: an internal error of the page's program stopped the run \(.*collections.*\)\. The next run starts it anew\.$/);
  assert.equal(broken.failed, true);
  assert.equal(await page.$eval('#load', (e) => e.disabled), false);
  await page.evaluate(() => { window.hidConfig.chooserPicks = [0]; });
  const next = await h.loadAndRead(page, () => page.click('#load'));
  assert.equal(next.text, '\nLOAD END\n');
  assert.equal(next.code, 0);
  assert.deepEqual(errors, []);
  await page.close();
});

test('a listing of 150,000 lines: drawn in view only, numbered to its end, and searchable', async () => {
  const big = join(work, 'mix150k.txt');
  writeFileSync(big, execFileSync('bash', [join(h.sourceDir, 'bench/generate_mix.sh'), '150000'],
    { maxBuffer: 64 << 20 }));
  const { page, errors } = await h.openPage(suite.browser, suite.server.url);
  const result = await h.openFile(page, big);
  assert.equal(result.code, 0, result.status);
  const count = await page.$eval('#output', (e) => Number(e.dataset.lineCount));
  assert.ok(count > 140000, `${count} output lines`);
  // Only the lines around the view are in the page.
  assert.ok(result.text.split('\n').length < 500);
  // The file's last line has output (the generator ends in a key line): at
  // the end of the listing its number stands beside its entry.
  const labels = await gutterLabels(page, 'output-gutter', 'end');
  assert.deepEqual(labels.slice(-2), ['150000', '']);
  // Find, from the end of the listing: the PID echo, at the very top, is
  // scrolled to and drawn.
  assert.ok(!(await page.$eval('#output', (e) => e.textContent)).includes('PID=0x3103'));
  await page.type('#find', 'pid=0x3103');
  await page.keyboard.press('Enter');
  assert.equal(await page.$eval('#find-status', (e) => e.textContent), '1 of 1: output line 1, from line 2 of the file');
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  assert.ok((await page.$eval('#output', (e) => e.textContent)).includes('PID=0x3103'));
  // A string on many lines: Next walks through them in order.
  await page.$eval('#find', (e) => { e.value = ''; });
  await page.type('#find', 'Macro[ 8]');
  await page.click('#find-next');
  const first = await page.$eval('#find-status', (e) => e.textContent);
  await page.click('#find-next');
  const second = await page.$eval('#find-status', (e) => e.textContent);
  const [, i1, total, line1] = /^(\d+) of (\d+): output line (\d+), from line (\d+) of the file$/.exec(first) || [];
  const [, i2, , line2] = /^(\d+) of (\d+): output line (\d+)/.exec(second) || [];
  assert.equal(Number(i1), 1, first);
  assert.equal(Number(i2), 2, second);
  assert.ok(Number(total) > 100);
  assert.ok(Number(line2) > Number(line1));
  assert.ok((await page.$eval('#output', (e) => e.textContent)).includes('Macro[ 8]'));
  await h.checkAxe(page, 'a long listing drawn in part, with a line found');
  assert.deepEqual(errors, []);
  await page.close();
});

test('the Content-Security-Policy names the page\'s script by its hash: no inline script of another kind runs', async () => {
  const html = readFileSync(join(h.pageDir, 'index.html'), 'utf8');
  const policy = /http-equiv="Content-Security-Policy"\s+content="([^"]*)"/.exec(html)[1];
  const scriptSrc = /script-src ([^;]*)/.exec(policy)[1].split(/\s+/);
  assert.ok(!scriptSrc.includes("'unsafe-inline'"), policy);
  assert.match(scriptSrc[0], /^'sha256-[A-Za-z0-9+/]{43}='$/);
  assert.match(policy, /base-uri 'none'/);
  assert.match(policy, /form-action 'none'/);
  // Case-insensitive escaping: no "</script" of any case inside the script.
  const script = html.slice(html.indexOf('<script>') + 8, html.lastIndexOf('</script>'));
  assert.ok(!/<\/script/i.test(script));
  const { page, errors } = await h.openPage(suite.browser, suite.server.url);
  const ran = await page.evaluate(async () => {
    window.injected = false;
    document.body.insertAdjacentHTML('beforeend', '<img src="data:," onload="window.injected = true">');
    const script = document.createElement('script');
    script.textContent = 'window.injected = true;';
    document.body.appendChild(script);
    await new Promise((resolve) => setTimeout(resolve, 200));
    return window.injected;
  });
  assert.equal(ran, false);
  // The page itself runs: it analysed its example.
  assert.equal(await page.$eval('#output', (e) => e.textContent), h.readText(join(cases, 'example.expected')));
  assert.ok(errors.every((e) => /Content Security Policy/.test(e)), errors.join('\n'));
  await page.close();
});

test('the page asks for nothing but itself, and shows the configurator (screenshot)', async () => {
  const own = await h.startServer();
  const { page, errors } = await h.openPage(suite.browser, own.url,
    { devices: [vendorDevice], granted: true, chooserPicks: true });
  await h.openFile(page, join(h.sourceDir, 'tests/kernel/five-lines.txt'));
  await h.loadAndRead(page, () => page.click('#load'));
  await h.runAndRead(page, () => page.click('#analyse'));
  assert.deepEqual(own.requests, ['/']);
  assert.deepEqual(errors, []);
  await page.close();
  await own.close();

  const shot = await h.openPage(suite.browser, suite.server.url);
  await shot.page.setViewport({ width: 1280, height: 1300 });
  await shot.page.click('[data-focus="s2:edit"]');
  const path = join(h.artifactDir, 'web-analysis.png');
  await shot.page.screenshot({ path });
  console.log(`screenshot: ${path}`);
  await shot.page.close();
});

test('opened from disk (file://): WebHID is there, and the page analyses and loads', async () => {
  const url = pathToFileURL(join(h.pageDir, 'index.html')).href;
  // The browser's own navigator.hid first, without the fake.
  const plain = await suite.browser.newPage();
  await plain.goto(url);
  const real = await plain.evaluate(async () => ({
    secure: window.isSecureContext,
    hid: typeof navigator.hid === 'object' && navigator.hid !== null,
    granted: navigator.hid ? (await navigator.hid.getDevices()).length : -1,
  }));
  assert.deepEqual(real, { secure: true, hid: true, granted: 0 });
  await plain.close();

  const { page, errors } = await h.openPage(suite.browser, url,
    { devices: [vendorDevice], granted: true, chooserPicks: true });
  assert.equal(await page.$eval('#output', (e) => e.textContent), h.readText(join(cases, 'example.expected')));
  await h.openFile(page, join(h.sourceDir, 'tests/kernel/five-lines.txt'));
  const result = await h.loadAndRead(page, () => page.click('#load'));
  assert.equal(result.text, '\nLOAD END\n');
  const reports = await page.evaluate(() => window.hidLog.filter((e) => e.call === 'sendReport').length);
  assert.equal(reports, 12);
  assert.deepEqual(errors, []);
  await page.close();
});
