// The page as a user meets it: the notice without WebHID, the accessibility
// tree, keyboard use, focus and contrast, line numbers, opening (picker and
// drag and drop) and saving files, a 150,000-line file, no request beyond
// the page itself, and the page opened from disk.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import * as h from './harness.mjs';

const cases = join(h.sourceDir, 'tests/cases');
const vendorDevice = { vendorId: 0x2c7e, productId: 0x3102, collections: h.collections.vendor() };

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
  for (const name of ['Open file…', 'Save', 'Analyse', 'Load into foot switch', 'Usage (/h)']) {
    assert.ok(named('button', name), `no button "${name}"`);
  }
  const editor = nodes.find((n) => n.role === 'textbox' && n.multiline);
  assert.ok(editor, 'no multi-line text box');
  assert.equal(editor.name, 'Definition file TolvarCode.txt');
  assert.match(editor.description, /drop one onto the editor/);
  assert.ok(nodes.find((n) => n.role === 'status' && /^Exit code 0/.test(n.name || '')) ||
            nodes.find((n) => n.role === 'status'), 'no status');
  assert.ok(nodes.find((n) => n.name === 'Output of fsprog'), 'no output region');
  assert.ok(named('heading', 'Definition file TolvarCode.txt'));
  // Nothing a user can reach is without a name.
  const interactive = ['button', 'textbox', 'link', 'checkbox', 'combobox'];
  const unnamed = nodes.filter((n) => interactive.includes(n.role) && !n.name);
  assert.deepEqual(unnamed, []);
  // The line numbers are hidden from the tree: they would be read as text.
  assert.ok(!nodes.some((n) => n.role === 'StaticText' && /^1\n2\n3/.test(n.name || '')));
  await page.close();
});

test('keyboard: Tab reaches every control in order, focus is visible, Enter runs a button', async () => {
  const { page } = await h.openPage(suite.browser, suite.server.url);
  const visited = [];
  for (let i = 0; i < 8; ++i) {
    await page.keyboard.press('Tab');
    visited.push(await page.evaluate(() => {
      const element = document.activeElement;
      const style = getComputedStyle(element);
      return { id: element.id, outline: `${style.outlineStyle} ${style.outlineWidth}` };
    }));
  }
  assert.deepEqual(visited.map((v) => v.id),
    ['open', 'save', 'editor', 'analyse', 'load', 'usage', 'output', '']);
  for (const v of visited.slice(0, 7)) {
    assert.match(v.outline, /^solid [3-9]px$/, `focus on #${v.id} shows ${v.outline}`);
  }
  // Back to "Usage (/h)" with Shift+Tab, and run it with Enter.
  await page.keyboard.down('Shift');
  await page.keyboard.press('Tab');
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
      '#output-gutter', '#status', '.hint', '#open', '#load', '#no-webhid p', 'footer p'];
    return selectors.map((selector) => {
      const element = document.querySelector(selector);
      const fore = luminance(rgb(getComputedStyle(element).color));
      const back = luminance(background(element));
      return [selector, (Math.max(fore, back) + 0.05) / (Math.min(fore, back) + 0.05)];
    });
  });
  for (const [selector, ratio] of ratios) {
    console.log(`contrast ${selector}: ${ratio.toFixed(1)}:1`);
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
  assert.ok(top.length >= 20, `${top.length} line numbers in view`);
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

async function downloads(page) {
  const dir = mkdtempSync(join(work, 'downloads-'));
  const session = await page.createCDPSession();
  await session.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: dir });
  return async function saved(name) {
    await page.click('#save');
    for (let i = 0; i < 200 && !existsSync(join(dir, name)); ++i) {
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    const bytes = readFileSync(join(dir, name));
    rmSync(join(dir, name));
    assert.deepEqual(readdirSync(dir), []);
    return bytes;
  };
}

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

test('a definition file of 150,000 lines is analysed whole', async () => {
  const big = join(work, 'mix150k.txt');
  writeFileSync(big, execFileSync('bash', [join(h.sourceDir, 'bench/generate_mix.sh'), '150000'],
    { maxBuffer: 64 << 20 }));
  const { page, errors } = await h.openPage(suite.browser, suite.server.url);
  const started = Date.now();
  const result = await h.openFile(page, big);
  const run = await page.$eval('#result', (e) => e.dataset.runMilliseconds);
  console.log(`150,000 lines (${readFileSync(big).length} bytes): opened and shown in ` +
              `${Date.now() - started} ms, of it fsprog ${run} ms; ${result.text.length} bytes of output`);
  assert.equal(result.code, 0, result.status);
  assert.ok(result.text.split('\n').length > 140000);
  // The file's last line has output (the generator ends in a key line): at
  // the end of the listing its number stands beside its entry.
  const labels = await gutterLabels(page, 'output-gutter', 'end');
  assert.deepEqual(labels.slice(-2), ['150000', '']);
  assert.deepEqual(errors, []);
  await page.close();
});

test('the page asks for nothing but itself, and shows its analysis (screenshot)', async () => {
  const own = await h.startServer();
  const { page, errors } = await h.openPage(suite.browser, own.url, { devices: [vendorDevice], granted: true });
  await h.openFile(page, join(h.sourceDir, 'tests/kernel/five-lines.txt'));
  await h.runAndRead(page, () => page.click('#load'));
  await h.runAndRead(page, () => page.click('#analyse'));
  assert.deepEqual(own.requests, ['/']);
  assert.deepEqual(errors, []);
  await page.close();
  await own.close();

  const shot = await h.openPage(suite.browser, suite.server.url);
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

  const { page, errors } = await h.openPage(suite.browser, url, { devices: [vendorDevice], granted: true });
  assert.equal(await page.$eval('#output', (e) => e.textContent), h.readText(join(cases, 'example.expected')));
  await h.openFile(page, join(h.sourceDir, 'tests/kernel/five-lines.txt'));
  const result = await h.runAndRead(page, () => page.click('#load'));
  assert.equal(result.text, '\nLOAD END\n');
  const reports = await page.evaluate(() => window.hidLog.filter((e) => e.call === 'sendReport').length);
  assert.equal(reports, 12);
  assert.deepEqual(errors, []);
  await page.close();
});
