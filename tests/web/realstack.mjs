// The browser driver of the kernel test's realstack boot (tests/kernel):
// headless Chromium with its real WebHID, no fake navigator.hid.
//
//   node realstack.mjs policy POLICY_FILE
//     Opens chrome://policy and prints, for each policy that POLICY_FILE
//     sets, what Chromium made of it: its value (as JSON), source, scope,
//     level, status and messages; or that Chromium does not show it. Meant
//     for the host, with the file in place in a private mount namespace.
//   node realstack.mjs load PAGE_DIR DEFINITION
//     Serves PAGE_DIR on http://127.0.0.1:8000 (the origin that the policy
//     grants the foot switch to), opens the page, prints the devices the
//     page may use, opens DEFINITION through the page's file input, clicks
//     Load, answers the chooser, and prints what the page says of the load
//     and the load's messages.
//
// Exit code 0 when the driver could do all that (whatever the page's result),
// 1 otherwise, with the reason on standard error.
import { createServer } from 'node:http';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { inspect } from 'node:util';
import puppeteer from 'puppeteer-core';

const kOrigin = { host: '127.0.0.1', port: 8000 };
// The limit of each step. In the test VM (TCG, two CPUs shared with other
// work) the page takes 20-40 s to start; the harness stops the whole run
// after 400 s.
const kStepTimeout = 300000;

// harness.mjs reads these when it is imported; the driver uses its helper
// that waits for a run of the page only.
const [command, ...args] = process.argv.slice(2);
process.env.FSPROG_WEB_PAGE ||= command === 'load' ? args[0] : '.';
process.env.FSPROG_SOURCE_DIR ||= '.';
const h = await import('./harness.mjs');

const hex4 = (value) => value.toString(16).padStart(4, '0');

// When each step was done, on standard error: what the steps cost.
const started = performance.now();
const mark = (what) =>
  console.error(`${what}: ${((performance.now() - started) / 1000).toFixed(1)} s`);

// The page folder on the policy's origin.
async function serve(dir) {
  const server = createServer((request, response) => {
    const path = new URL(request.url, 'http://127.0.0.1').pathname;
    if (path !== '/' && path !== '/index.html') {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' })
      .end(readFileSync(join(dir, 'index.html')));
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(kOrigin.port, kOrigin.host, resolve);
  });
  return {
    url: `http://${kOrigin.host}:${kOrigin.port}/`,
    close: () => new Promise((resolve) => {
      server.close(resolve);
      server.closeAllConnections();
    }),
  };
}

// Headless Chromium as harness.mjs starts it (as root, without network), but
// allowed the time that a start takes in the test VM: 15-30 s there, where
// puppeteer's default limit is 30 s.
async function launchBrowser() {
  const profile = mkdtempSync(join(tmpdir(), 'fsprog-chromium-'));
  const browser = await puppeteer.launch({
    executablePath: process.env.FSPROG_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    userDataDir: profile,
    timeout: kStepTimeout,
    protocolTimeout: kStepTimeout,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
           '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
  return {
    newPage: () => browser.newPage(),
    close: async () => {
      await browser.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

// The policies' rows of chrome://policy: name, value, source, scope, level,
// status and the error, warning and info messages, as the page shows them.
async function policyRows(page) {
  return page.evaluate(() => {
    const rows = [];
    const walk = (node) => {
      if (node.tagName === 'POLICY-ROW') rows.push(node);
      if (node.shadowRoot) [...node.shadowRoot.children].forEach(walk);
      [...node.children].forEach(walk);
    };
    walk(document.body);
    const cell = (root, selector) => root.querySelector(selector)?.textContent.trim() ?? '';
    return rows.map((row) => {
      const root = row.shadowRoot;
      return {
        name: cell(root, '.policy.row .name #name'),
        value: cell(root, '.value.row .value'),
        source: cell(root, '.policy.row .source'),
        scope: cell(root, '.policy.row .scope'),
        level: cell(root, '.policy.row .level'),
        status: cell(root, '.policy.row .messages'),
        errors: cell(root, '.errors.row .value'),
        warnings: cell(root, '.warnings.row .value'),
        infos: cell(root, '.infos.row .value'),
      };
    });
  });
}

async function checkPolicy(policyFile) {
  const wanted = Object.keys(JSON.parse(readFileSync(policyFile, 'utf8')));
  const browser = await launchBrowser();
  try {
    const page = await browser.newPage();
    page.setDefaultTimeout(kStepTimeout);
    page.setDefaultNavigationTimeout(kStepTimeout);
    await page.goto('chrome://policy');
    // The table fills in once the browser has sent the policies to the page.
    await page.waitForFunction(() => {
      const app = document.querySelector('policy-app');
      return app && app.shadowRoot && app.shadowRoot.querySelector('policy-table');
    });
    let rows = [];
    for (let tries = 0; tries < 50; ++tries) {
      rows = await policyRows(page);
      if (rows.some((row) => row.name)) break;
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
    for (const name of wanted) {
      const row = rows.find((candidate) => candidate.name === name);
      if (!row) {
        console.log(`${name}: not shown by chrome://policy`);
        continue;
      }
      if (!row.source) {
        console.log(`${name}: not set`);
        continue;
      }
      let value = row.value;
      try {
        value = JSON.stringify(JSON.parse(row.value));
      } catch {
        // shown as it is
      }
      console.log(`${name}: ${value}`);
      console.log(`  source ${row.source}, scope ${row.scope}, level ${row.level}, status ${row.status}`);
      for (const kind of ['errors', 'warnings', 'infos']) {
        if (row[kind]) console.log(`  ${kind}: ${row[kind]}`);
      }
    }
  } finally {
    await browser.close();
  }
}

async function load(pageDir, definition) {
  const server = await serve(pageDir);
  const browser = await launchBrowser();
  mark('browser started');
  try {
    const page = await browser.newPage();
    page.setDefaultTimeout(kStepTimeout);
    page.setDefaultNavigationTimeout(kStepTimeout);
    const errors = [];
    page.on('pageerror', (error) => errors.push(String(error)));
    // Headless Chromium shows no chooser, and requestDevice() never settles.
    // Here the user picks, in the chooser, the foot switch that the policy
    // granted: the promise resolves with Chromium's own HIDDevice objects of
    // the filter's vendor (one per interface of the device), as the chooser
    // of a browser with a screen does, and with none when there is none.
    // Chromium lists them in an order of its own that may change from run to
    // run; here those without an output report come first, so that a
    // composite device always puts the page's choice of interface to the
    // test. Everything else is the browser's own WebHID.
    await page.evaluateOnNewDocument(() => {
      if (!navigator.hid) return;
      const hid = navigator.hid;
      const getDevices = hid.getDevices.bind(hid);
      const outputReports = (device) => device.collections.reduce(
        (count, collection) => count + collection.outputReports.length, 0);
      hid.getDevices = async () =>
        (await getDevices()).sort((a, b) => outputReports(a) - outputReports(b));
      hid.requestDevice = async (options) => {
        const picked = (await hid.getDevices()).filter((device) =>
          options.filters.some((filter) => filter.vendorId === device.vendorId));
        window.chooserAnswers = (window.chooserAnswers || []).concat(picked.length);
        return picked;
      };
    });
    await page.goto(server.url);
    await page.waitForFunction(() => Number(document.getElementById('result').dataset.runs) >= 1,
      { timeout: kStepTimeout });
    mark('page ready');
    // What the browser lets the page use before the load: the devices that
    // the policy grants, each with its top-level collections.
    const devices = await page.evaluate(async () => (await navigator.hid.getDevices()).map(
      (device) => ({
        vendorId: device.vendorId,
        productId: device.productId,
        collections: device.collections.map((collection) => ({
          usagePage: collection.usagePage,
          usage: collection.usage,
          outputReports: collection.outputReports.length,
        })),
      })));
    console.log(`devices granted to the page, in the order it sees them: ${devices.length}`);
    for (const device of devices) {
      const collections = device.collections.map((collection) =>
        `${hex4(collection.usagePage)}:${hex4(collection.usage)}` +
        ` (${collection.outputReports} output reports)`);
      console.log(`  ${hex4(device.vendorId)}:${hex4(device.productId)}, collections ` +
                  `${collections.join(', ') || 'none'}`);
    }
    const input = await page.$('#file-input');
    await h.runAndRead(page, () => input.uploadFile(definition), kStepTimeout);
    mark('file analysed');
    const result = await h.loadAndRead(page, () => page.click('#load'), kStepTimeout);
    mark('load ended');
    const chooser = await page.evaluate(() => window.chooserAnswers || []);
    console.log(`chooser: ${chooser.map((count) => `${count} interface(s) of the vendor picked`).join(', ') || 'not asked'}`);
    console.log(`status: ${result.summary}`);
    console.log('output:');
    process.stdout.write(result.text);
    for (const error of errors) console.error(`page error: ${error}`);
  } finally {
    await browser.close();
    await server.close();
  }
}

try {
  if (command === 'policy' && args.length === 1) {
    await checkPolicy(args[0]);
  } else if (command === 'load' && args.length === 2) {
    await load(args[0], args[1]);
  } else {
    console.error('usage: node realstack.mjs policy POLICY_FILE | load PAGE_DIR DEFINITION');
    process.exitCode = 1;
  }
} catch (error) {
  console.error(`realstack.mjs: ${error instanceof Error ? error.stack : inspect(error)}`);
  process.exitCode = 1;
}
// Nothing may keep the driver running once it is done.
process.exit();
