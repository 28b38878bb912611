// Figures of the page in headless Chromium for docs/performance.md: sizes,
// the time until the page shows its first analysis, analysis and load times.
// It measures and prints; it checks nothing.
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
}

const work = mkdtempSync(join(tmpdir(), 'fsprog-measure-'));
const mix = (lines) => {
  const path = join(work, `mix${lines}.txt`);
  writeFileSync(path, execFileSync('bash', [join(h.sourceDir, 'bench/generate_mix.sh'), String(lines)],
    { maxBuffer: 64 << 20 }));
  return path;
};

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
    ready.push(await page.evaluate(() => new Promise((resolve) => {
      requestAnimationFrame(() => resolve(performance.now()));
    })));
    await page.close();
  }
  console.log(`page ready with the example analysed: ${range(ready)}`);

  const { page } = await h.openPage(browser, server.url, { devices, granted: true });
  const timed = async (action, timeout) => {
    const before = await page.evaluate(() => performance.now());
    const result = await h.runAndRead(page, action, timeout);
    // On screen: after the next frame has been laid out and painted.
    const shown = await page.evaluate(() => new Promise((resolve) => {
      requestAnimationFrame(() => setTimeout(() => resolve(performance.now()), 0));
    }));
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
    console.log(`analysis of ${lines} lines: open to text on screen ${range(total)}; fsprog itself ${range(run)}`);
  }

  const keys = join(work, 'keys1000.txt');
  writeFileSync(keys, 'PID=3103\n' + Array.from({ length: 1000 }, (_, i) =>
    `FS${i % 9} KEY STATE CODE=${(i % 200 + 4).toString(16).padStart(2, '0')}`).join('\n') + '\n');
  for (const [name, file] of [['five-lines.txt', join(h.sourceDir, 'tests/kernel/five-lines.txt')],
                              ['1,000 key lines', keys]]) {
    await h.openFile(page, file);
    const beyond = [];
    let frames = 0;
    for (let i = 0; i < Math.min(runs, 5); ++i) {
      await page.evaluate(() => { window.hidLog.length = 0; });
      const { total } = await timed(() => page.click('#load'));
      frames = await page.evaluate(() => window.hidLog.filter((e) => e.call === 'sendReport').length);
      beyond.push(total - 800);
    }
    console.log(`load of ${name} (${frames} frames): beyond the 800 ms pause ${range(beyond)}`);
  }
  await page.close();
} finally {
  await browser.close();
  await server.close();
  rmSync(work, { recursive: true, force: true });
}
