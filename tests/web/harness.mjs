// What the browser suites share: the page served on 127.0.0.1, headless
// Chromium, a fake navigator.hid injected before the page's scripts, and
// helpers that drive the page the way a user does (buttons, file input,
// keyboard) and read what it shows.
import { after, before } from 'node:test';
import { createRequire } from 'node:module';
import { createServer } from 'node:http';
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import assert from 'node:assert/strict';
import puppeteer from 'puppeteer-core';

export const pageDir = requiredEnv('FSPROG_WEB_PAGE');
export const sourceDir = requiredEnv('FSPROG_SOURCE_DIR');
export const artifactDir = process.env.FSPROG_WEB_ARTIFACTS || pageDir;

function requiredEnv(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set (run the suites through tests/web/run.sh)`);
  return value;
}

// Serves the page folder on 127.0.0.1 and notes every path asked for.
export async function startServer(dir = pageDir) {
  const requests = [];
  const server = createServer((request, response) => {
    const path = decodeURIComponent(new URL(request.url, 'http://127.0.0.1').pathname);
    requests.push(path);
    const file = path === '/' ? 'index.html' : path.slice(1);
    let body;
    try {
      if (file.includes('..')) throw new Error('outside');
      body = readFileSync(join(dir, file));
    } catch {
      response.writeHead(404).end();
      return;
    }
    const type = file.endsWith('.html') ? 'text/html; charset=utf-8' : 'application/octet-stream';
    response.writeHead(200, { 'Content-Type': type }).end(body);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const url = `http://127.0.0.1:${server.address().port}/`;
  // Chromium keeps its connections open: end them, or close() waits for them.
  const close = () => new Promise((resolve) => {
    server.close(resolve);
    server.closeAllConnections();
  });
  return { url, requests, close };
}

// Headless Chromium as root on a machine without network: no sandbox, and
// none of the background connections that would be refused here.
export async function launchBrowser() {
  const profile = mkdtempSync(join(tmpdir(), 'fsprog-chromium-'));
  const browser = await puppeteer.launch({
    executablePath: process.env.FSPROG_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    userDataDir: profile,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
           '--disable-background-networking', '--disable-component-update', '--disable-sync',
           '--window-size=1280,900'],
    defaultViewport: { width: 1280, height: 900 },
  });
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
    rmSync(profile, { recursive: true, force: true });
  };
  return browser;
}

// The page served and a browser for the whole suite: registers the suite's
// before and after hooks, and returns an object whose `server` and
// `browser` are set once the suite starts.
export function servePageInBrowser() {
  const suite = { server: undefined, browser: undefined };
  before(async () => {
    suite.server = await startServer();
    suite.browser = await launchBrowser();
  });
  after(async () => {
    await suite.browser?.close();
    await suite.server?.close();
  });
  return suite;
}

// ---- The fake navigator.hid ---------------------------------------------------
// Runs in the page before its scripts. `config`:
//   absent: true       -> navigator.hid does not exist (Firefox, Safari)
//   devices: [...]     -> { vendorId, productId, collections, openRejects,
//                           sendRejectsAt (1-based sendReport that rejects) }
//   granted: true      -> getDevices() returns them all from the start;
//                         false -> only requestDevice() grants them
//   chooserPicks: true -> requestDevice() returns (and grants) the devices its
//                         filters match; [i, ...] -> of those, the devices
//                         with these indices (a user who picks some);
//                         false or absent -> none (a user who cancels)
// Every call is logged in window.hidLog with performance.now().
function installFakeHid(config) {
  if (config.absent) {
    delete Navigator.prototype.hid;
    return;
  }
  const log = [];
  window.hidLog = log;
  // The configuration stays reachable, so that a test can change it.
  window.hidConfig = config;
  const note = (entry) => log.push(Object.assign({ t: performance.now() }, entry));
  const granted = new Set();
  const devices = config.devices.map((spec, index) => ({
    vendorId: spec.vendorId,
    productId: spec.productId,
    productName: spec.productName || 'Test device ' + index,
    // throwingCollections: reading them throws, as a broken browser might.
    get collections() {
      if (spec.throwingCollections) throw new TypeError('collections are not available');
      return spec.collections;
    },
    opened: false,
    sends: 0,
    async open() {
      note({ device: index, call: 'open' });
      if (spec.openRejects) throw new DOMException('Failed to open the device.', 'NotAllowedError');
      this.opened = true;
    },
    async close() {
      note({ device: index, call: 'close' });
      this.opened = false;
    },
    async sendReport(reportId, data) {
      const bytes = Array.from(new Uint8Array(data.buffer || data, data.byteOffset || 0,
                                              data.byteLength));
      note({ device: index, call: 'sendReport', reportId, data: bytes });
      if (!this.opened) throw new DOMException('The device must be opened first.', 'InvalidStateError');
      this.sends += 1;
      if (this.sends === spec.sendRejectsAt) throw new DOMException('Failed to write the report.', 'NotAllowedError');
    },
  }));
  if (config.granted) devices.forEach((device) => granted.add(device));
  const hid = {
    async getDevices() {
      note({ call: 'getDevices' });
      return devices.filter((device) => granted.has(device));
    },
    async requestDevice(options) {
      note({ call: 'requestDevice', filters: options.filters });
      if (!window.hidConfig.chooserPicks) return [];
      const picked = devices.filter((device, index) =>
        options.filters.some((filter) => filter.vendorId === device.vendorId) &&
        (window.hidConfig.chooserPicks === true || window.hidConfig.chooserPicks.includes(index)));
      picked.forEach((device) => granted.add(device));
      return picked;
    },
    addEventListener() {},
    removeEventListener() {},
  };
  Object.defineProperty(Navigator.prototype, 'hid', { get: () => hid, configurable: true });
}

// Collections as WebHID describes them.
export const collections = {
  vendor: (page = 0xff00) => [{ usagePage: page, usage: 1, type: 1, children: [],
                                inputReports: [], featureReports: [],
                                outputReports: [{ reportId: 0, items: [{ reportSize: 8, reportCount: 7 }] }] }],
  vendorNested: () => [{ usagePage: 0xff00, usage: 1, type: 1, inputReports: [], outputReports: [],
                         featureReports: [],
                         children: [{ usagePage: 0xff00, usage: 2, type: 0, children: [],
                                      inputReports: [], featureReports: [],
                                      outputReports: [{ reportId: 0, items: [] }] }] }],
  vendorInputOnly: () => [{ usagePage: 0xff00, usage: 1, type: 1, children: [], outputReports: [],
                            featureReports: [], inputReports: [{ reportId: 0, items: [] }] }],
  // A collection that a real browser would show without its reports; the
  // fake shows the output report, so that only the page's rule keeps away.
  withOutput: (usagePage, usage) => [{ usagePage, usage, type: 1, children: [], inputReports: [],
                                       featureReports: [], outputReports: [{ reportId: 0, items: [] }] }],
};

// A setup for openPage: makes the module's memory unable to grow while
// window.failGrowth is set; its allocations fail then, as they do when the
// browser has no more.
export function failableMemory() {
  const grow = WebAssembly.Memory.prototype.grow;
  WebAssembly.Memory.prototype.grow = function (pages) {
    if (window.failGrowth) throw new RangeError('WebAssembly.Memory.grow(): Maximum memory size exceeded');
    return grow.call(this, pages);
  };
}

// Opens the page and waits until it has started and analysed its example.
// Console errors and uncaught exceptions of the page are kept in `errors`.
// `setup`, when given, runs in the page before its scripts too.
export async function openPage(browser, url, hidConfig = { devices: [], granted: true }, setup) {
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(String(error)));
  page.on('console', (message) => {
    if (message.type() === 'error' || message.type() === 'warn') errors.push(message.text());
  });
  await page.evaluateOnNewDocument(installFakeHid, hidConfig);
  if (setup) await page.evaluateOnNewDocument(setup);
  await page.goto(url);
  await page.waitForFunction(() => Number(document.getElementById('result').dataset.runs) >= 1,
    { timeout: 30000 });
  return { page, errors };
}

// What the page shows after an analysis or usage run: the exit code in its
// status line (null when the run failed inside the page), and the output.
async function readResult(page) {
  return page.evaluate(() => {
    const status = document.getElementById('status').textContent;
    const match = /^Exit code (\d+): /.exec(status);
    return {
      code: match ? Number(match[1]) : null,
      status,
      failed: document.getElementById('status').classList.contains('failed'),
      text: document.getElementById('output').textContent,
      busy: document.getElementById('result').getAttribute('aria-busy'),
    };
  });
}

// Waits until the counter `attribute` of element `id` exceeds `count`,
// after `action` (which makes it count); rejects after `timeout` ms.
async function waitForCount(page, id, attribute, action, timeout, describe) {
  const before = await page.$eval(`#${id}`, (e, a) => Number(e.dataset[a] || 0), attribute);
  await action();
  try {
    await page.waitForFunction((elementId, a, n) => Number(document.getElementById(elementId).dataset[a] || 0) > n,
      { timeout, polling: 'raf' }, id, attribute, before);
  } catch (error) {
    throw new Error(`${describe} did not end within ${timeout} ms: ${await page.$eval('#status', (e) => e.textContent)}`);
  }
  return page.evaluate(() => performance.now());
}

// Does `action` (which starts an analysis or the usage screen) and waits for
// the run's end.
export async function runAndRead(page, action, timeout = 120000) {
  const endedAt = await waitForCount(page, 'result', 'runs', action, timeout, 'the run');
  return Object.assign(await readResult(page), { endedAt });
}

// What the page shows of the last load: its summary line, the exit code in
// it (null when there is none: no foot switch chosen, a failure inside the
// page), the file and time it was loaded, and its messages.
export async function readLoad(page) {
  return page.evaluate(() => {
    const summary = document.getElementById('load-summary').textContent;
    const match = /Exit code (\d+): /.exec(summary);
    return {
      code: match ? Number(match[1]) : null,
      summary,
      file: document.getElementById('load-file').textContent,
      shown: !document.getElementById('load-result').hidden,
      failed: document.getElementById('load-summary').classList.contains('failed'),
      text: document.getElementById('load-output').textContent,
    };
  });
}

// Does `action` (a click on Load) and waits for the load's end.
export async function loadAndRead(page, action, timeout = 120000) {
  const endedAt = await waitForCount(page, 'load-result', 'loads', action, timeout, 'the load');
  return Object.assign(await readLoad(page), { endedAt });
}

// Opens a file through the page's file input, as the file picker does, and
// returns the analysis that follows. A page with unsaved changes asks
// first; the answer here is to discard them and open the file.
export async function openFile(page, path) {
  const input = await page.$('#file-input');
  const runs = await page.$eval('#result', (e) => Number(e.dataset.runs || 0));
  return runAndRead(page, async () => {
    await input.uploadFile(path);
    await page.waitForFunction((n) => document.getElementById('discard').open ||
      Number(document.getElementById('result').dataset.runs || 0) > n, { polling: 'raf' }, runs);
    if (await page.$eval('#discard', (dialog) => dialog.open)) await page.click('#discard-open');
  });
}

export function readText(path) {
  return readFileSync(path, 'latin1');
}

// Lets the page download into a folder below `work`; returns saved(name,
// button = '#save'), which clicks the button and returns the bytes of the
// file the page saved under that name.
export async function downloads(page, work) {
  const dir = mkdtempSync(join(work, 'downloads-'));
  const session = await page.createCDPSession();
  await session.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: dir });
  return async function saved(name, button = '#save') {
    await page.click(button);
    // Done when the file is there and Chromium's partial file has gone: it
    // may put the file in place before it removes the partial one.
    const done = () => existsSync(join(dir, name)) &&
      !readdirSync(dir).some((entry) => entry.endsWith('.crdownload'));
    for (let i = 0; i < 400 && !done(); ++i) {
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    const bytes = readFileSync(join(dir, name));
    rmSync(join(dir, name));
    assert.deepEqual(readdirSync(dir), []);
    return bytes;
  };
}

const axeSource = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

// Checks the page as it stands against axe-core's WCAG 2.1 A and AA rules.
// axe goes in through the DevTools protocol, which the page's CSP does not
// govern, as a browser extension would.
export async function checkAxe(page, state) {
  await page.evaluate(axeSource);
  const violations = await page.evaluate(async () => {
    const result = await window.axe.run(document, {
      runOnly: { type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa'] },
    });
    return result.violations.map((v) => `${v.id}: ${v.help} (${v.nodes.map((n) => n.target.join(' ')).join(', ')})`);
  });
  assert.deepEqual(violations, [], `axe in the state "${state}"`);
}

// ---- Driving the page as a person does ---------------------------------------------

export const editorText = (page) => page.$eval('#editor', (e) => e.value);

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export const listText = (page, id) => page.$$eval(`#${id} li`, (items) => items.map((i) => i.textContent));

// Waits until the pedal tryout has matched `count` arrivals in all; returns them.
export async function arrivals(page, count) {
  await page.waitForFunction((n) => document.querySelectorAll('#try-arrivals li').length >= n,
    { timeout: 15000 }, count);
  return listText(page, 'try-arrivals');
}

export const focused = (page) => page.evaluate(() => {
  const e = document.activeElement;
  return e.dataset.focus || e.id || e.tagName;
});

// Waits for the view to show the text's state after an edit in the view.
export async function settled(page) {
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
}

// A key pressed with modifiers held, as a person does it.
export async function chord(page, modifiers, key) {
  for (const m of modifiers) await page.keyboard.down(m);
  await page.keyboard.press(key);
  for (const m of [...modifiers].reverse()) await page.keyboard.up(m);
}

// Presses Tab (or Shift+Tab) until the focus is on the control whose focus
// key or id is `target`; fails after `limit` presses.
export async function tabTo(page, target, { backwards = false, limit = 60 } = {}) {
  for (let i = 0; i < limit; ++i) {
    if ((await focused(page)) === target) return;
    if (backwards) await chord(page, ['Shift'], 'Tab');
    else await page.keyboard.press('Tab');
  }
  assert.fail(`Tab did not reach ${target} within ${limit} presses (at ${await focused(page)})`);
}

// Holds a mouse button down over the middle of an element for `ms`, as a
// pedal holds it; returns that point.
export async function holdMouse(page, selector, button, ms) {
  const point = await page.$eval(selector, (e) => {
    const r = e.getBoundingClientRect();
    return { x: r.x + r.width / 2, y: r.y + r.height / 2 };
  });
  await page.mouse.move(point.x, point.y);
  await page.mouse.down({ button });
  await sleep(ms);
  await page.mouse.up({ button });
  return point;
}
