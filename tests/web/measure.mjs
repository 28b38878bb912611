// Figures of the page in headless Chromium for docs/performance.md: sizes,
// the time until the page shows its first analysis, analysis, listing, edit,
// view action, undo, recording and load times. It measures and prints; it checks nothing.
//
// Usage (after cmake --build --preset web and npm ci in tests/web):
//   FSPROG_WEB_PAGE=build-web/page FSPROG_SOURCE_DIR=$PWD node tests/web/measure.mjs [RUNS]
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { gzipSync } from 'node:zlib';
import * as h from './harness.mjs';

const runs = Number(process.argv[2] || 7);
const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};
const ms = (value) => value.toFixed(value < 10 ? 1 : 0);
const range = (values) => `median ${ms(median(values))} ms (${ms(Math.min(...values))}–${ms(Math.max(...values))})`;

function sizes() {
  const moduleDir = join(dirname(h.pageDir), 'web');
  for (const [dir, names] of [[moduleDir, ['fsprog_web.wasm', 'fsprog_web.js']], [h.pageDir, readdirSync(h.pageDir)]]) {
    for (const name of names) {
      const bytes = readFileSync(join(dir, name));
      console.log(`size ${name}: ${bytes.length} bytes, ${gzipSync(bytes, { level: 9 }).length} gzip -9`);
    }
  }
  let js = 0;
  let jsGzip = 0;
  const pageDir = join(h.sourceDir, 'web/page');
  for (const name of readdirSync(pageDir).filter((n) => n.endsWith('.js'))) {
    const bytes = readFileSync(join(pageDir, name));
    js += bytes.length;
    jsGzip += gzipSync(bytes, { level: 9 }).length;
  }
  console.log(`size of the page's own modules: ${js} bytes, ${jsGzip} gzip -9 (each on its own)`);
}

const work = mkdtempSync(join(tmpdir(), 'fsprog-measure-'));
const mix = (lines) => {
  const path = join(work, `mix${lines}.txt`);
  writeFileSync(path, execFileSync('bash', [join(h.sourceDir, 'bench/generate_mix.sh'), String(lines)],
    { maxBuffer: 64 << 20 }));
  return path;
};

// Waits in the page for the next frame to be painted.
const painted = () => new Promise((resolve) => {
  requestAnimationFrame(() => setTimeout(() => resolve(performance.now()), 0));
});

sizes();
const server = await h.startServer();
const browser = await h.launchBrowser();
const devices = [0x3102, 0x3103].map((productId) =>
  ({ vendorId: 0x2c7e, productId, collections: h.collections.vendor() }));
try {
  // Navigation start to the first analysis on screen.
  const ready = [];
  for (let i = 0; i < runs; ++i) {
    const { page } = await h.openPage(browser, server.url);
    ready.push(await page.evaluate(painted));
    await page.close();
  }
  console.log(`page ready with the example analysed: ${range(ready)}`);

  const { page } = await h.openPage(browser, server.url, { devices, granted: true, chooserPicks: true });
  const timed = async (action, timeout) => {
    const before = await page.evaluate(() => performance.now());
    const result = await h.runAndRead(page, action, timeout);
    // On screen: after the next frame has been laid out and painted.
    const shown = await page.evaluate(painted);
    const fsprog = Number(await page.$eval('#result', (e) => e.dataset.runMilliseconds));
    return { total: result.endedAt - before, shown: shown - before, fsprog, result };
  };

  const example = [];
  const exampleRun = [];
  for (let i = 0; i < runs; ++i) {
    const { shown, fsprog } = await timed(() => page.click('#analyse'));
    example.push(shown);
    exampleRun.push(fsprog);
  }
  console.log(`analysis of the example: click to text on screen ${range(example)}; fsprog itself ${range(exampleRun)}`);

  for (const lines of [10000, 150000]) {
    const file = mix(lines);
    const total = [];
    const run = [];
    for (let i = 0; i < Math.min(runs, 3); ++i) {
      const input = await page.$('#file-input');
      const t = await timed(() => input.uploadFile(file), 120000);
      total.push(t.shown);
      run.push(t.fsprog);
    }
    console.log(`analysis of ${lines} lines: open to text and listing on screen ${range(total)}; fsprog itself ${range(run)}`);
    // Analysed again, the editor unchanged: the listing's part of the time.
    const again = [];
    for (let i = 0; i < Math.min(runs, 5); ++i) again.push((await timed(() => page.click('#analyse'), 120000)).shown);
    console.log(`analysis of ${lines} lines again (Analyse): click to listing on screen ${range(again)}`);
  }

  // A keystroke in the text to the view and the analysis both updated: the
  // digit typed changes a key line's code, so both change. The debounce
  // (300 ms) is counted apart.
  const keys = join(work, 'keys1000.txt');
  writeFileSync(keys, 'PID=3103\n' + Array.from({ length: 1000 }, (_, i) =>
    `FS${i % 9} KEY STATE CODE=${(i % 200 + 4).toString(16).padStart(2, '0')}`).join('\n') + '\n');
  for (const [name, file] of [['the example', join(h.sourceDir, 'examples/TolvarCode.txt')],
                              ['1,000 key lines', keys]]) {
    await h.openFile(page, file);
    const beyond = [];
    for (let i = 0; i < runs; ++i) {
      // Timestamps taken in the page as things happen: the keystroke, the
      // view's and the analysis' updates, and the first frame after both,
      // which paints them.
      await page.evaluate(() => {
        const editor = document.getElementById('editor');
        const at = editor.value.indexOf('FS0 KEY STATE CODE=') + 'FS0 KEY STATE CODE='.length;
        editor.focus();
        editor.setSelectionRange(at, at);
        const m = { view: 0, run: 0, frame: 0 };
        window.measure = m;
        const both = () => {
          if (m.view && m.run) requestAnimationFrame(() => { m.frame = performance.now(); });
        };
        editor.addEventListener('keydown', () => { m.key = performance.now(); }, { once: true });
        new MutationObserver((_, observer) => {
          m.view = performance.now();
          observer.disconnect();
          both();
        }).observe(document.getElementById('pedals-body'), { childList: true, subtree: true });
        new MutationObserver((_, observer) => {
          m.run = performance.now();
          observer.disconnect();
          both();
        }).observe(document.getElementById('result'), { attributes: true, attributeFilter: ['data-runs'] });
      });
      await page.keyboard.press(i % 2 === 0 ? 'Digit1' : 'Backspace');
      await page.waitForFunction(() => window.measure.frame > 0, { timeout: 30000 });
      const m = await page.evaluate(() => window.measure);
      beyond.push(m.frame - m.key - 300);
    }
    console.log(`keystroke in the text of ${name} to view and analysis on screen: ${range(beyond)} beyond the 300 ms debounce`);
  }

  // An action of the view, and its undo, to the text and the view on
  // screen: from the click or the key (Z) going down to the first frame
  // after the view was drawn anew, the editor's text checked to have changed.
  const keys200 = join(work, 'keys200.txt');
  writeFileSync(keys200, 'PID=3103\n' + Array.from({ length: 200 }, (_, i) =>
    `FS${i % 9} ${['KEY STATE', 'FRONT EDGE', 'REAR EDGE'][Math.floor(i / 9) % 3]} CODE=${(i % 200 + 4).toString(16).padStart(2, '0')}`).join('\n') + '\n');
  const onScreen = async (start, act) => {
    await page.evaluate((event) => {
      const m = { frame: 0, text: document.getElementById('editor').value };
      window.measure = m;
      const note = (e) => {
        if (e.type === 'keydown' && e.code !== 'KeyZ') return;
        m.start = performance.now();
        window.removeEventListener(event, note, true);
      };
      window.addEventListener(event, note, true);
      new MutationObserver((_, observer) => {
        observer.disconnect();
        requestAnimationFrame(() => { m.frame = performance.now(); });
      }).observe(document.getElementById('pedals-body'), { childList: true, subtree: true });
    }, start);
    await act();
    await page.waitForFunction(() => window.measure.frame > 0, { timeout: 30000 });
    const m = await page.evaluate(() => ({ ...window.measure, changed: window.measure.text !== document.getElementById('editor').value }));
    if (!m.changed) throw new Error('the text did not change');
    return m.frame - m.start;
  };
  for (const [name, file, open, control] of [
    ['the example', join(h.sourceDir, 'examples/TolvarCode.txt'), 's4:edit', 's4:m0:step1:up'],
    ['200 key lines', keys200, 's1:edit', 's1:a0:mod1']]) {
    await h.openFile(page, file);
    await page.click(`[data-focus="${open}"]`);
    const action = [];
    const undo = [];
    for (let i = 0; i < runs; ++i) {
      action.push(await onScreen('click', () => page.click(`[data-focus="${control}"]`)));
      undo.push(await onScreen('keydown', async () => {
        await page.keyboard.down('Control');
        await page.keyboard.press('KeyZ');
        await page.keyboard.up('Control');
      }));
    }
    console.log(`view action (${control}) in ${name} to text and view on screen: ${range(action)}`);
    console.log(`its undo (Ctrl+Z) in ${name} to text and view on screen: ${range(undo)}`);
  }

  // A recorded key to its line in the text.
  await h.openFile(page, join(h.sourceDir, 'examples/TolvarCode.txt'));
  await page.click('[data-focus="s1:edit"]');
  const recorded = [];
  for (let i = 0; i < runs; ++i) {
    await page.click('[data-focus="s1:a0:record"]');
    await page.evaluate(() => {
      const m = { frame: 0 };
      window.measure = m;
      document.getElementById('recorder-area').addEventListener('keydown', () => {
        m.key = performance.now();
      }, { capture: true, once: true });
      // The text is written, then the view drawn, in the same task.
      new MutationObserver((_, observer) => {
        observer.disconnect();
        requestAnimationFrame(() => { m.frame = performance.now(); });
      }).observe(document.getElementById('pedals-body'), { childList: true, subtree: true });
    });
    await page.keyboard.press(i % 2 === 0 ? 'KeyQ' : 'KeyW');
    await page.waitForFunction(() => window.measure.frame > 0, { timeout: 30000 });
    const m = await page.evaluate(() => window.measure);
    recorded.push(m.frame - m.key);
  }
  console.log(`recorded key to its line in the text on screen: ${range(recorded)}`);

  for (const [name, file] of [['five-lines.txt', join(h.sourceDir, 'tests/kernel/five-lines.txt')],
                              ['1,000 key lines', keys]]) {
    await h.openFile(page, file);
    const beyond = [];
    let frames = 0;
    for (let i = 0; i < Math.min(runs, 5); ++i) {
      await page.evaluate(() => { window.hidLog.length = 0; });
      const before = await page.evaluate(() => performance.now());
      const { endedAt } = await h.loadAndRead(page, () => page.click('#load'));
      frames = await page.evaluate(() => window.hidLog.filter((e) => e.call === 'sendReport').length);
      beyond.push(endedAt - before - 800);
    }
    console.log(`load of ${name} (${frames} frames): beyond the 800 ms pause ${range(beyond)}`);
  }
  await page.close();
} finally {
  await browser.close();
  await server.close();
  rmSync(work, { recursive: true, force: true });
}
