// "Your foot switches": what the page keeps of each load in the browser's
// storage, read back by the page opened again in the same browser profile;
// the exact bytes through "Open this file" and Save; Forget; the bounds;
// storage that is full, turned off or holds a damaged record; the page
// opened from disk. Each test serves the page on a port of its own, so that
// each starts with the empty storage of a new origin.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import * as h from './harness.mjs';

let browser;
let work;
const servers = [];
before(async () => {
  browser = await h.launchBrowser();
  work = mkdtempSync(join(tmpdir(), 'fsprog-records-'));
});
after(async () => {
  await browser?.close();
  for (const server of servers) await server.close();
  rmSync(work, { recursive: true, force: true });
});

async function newOrigin() {
  const server = await h.startServer();
  servers.push(server);
  return server.url;
}

const kDevice = { vendorId: 0x2c7e, productId: 0x3102, productName: 'Korvane FS3', collections: h.collections.vendor() };
const kHid = { devices: [kDevice], granted: false, chooserPicks: true };
const kLoaded = /^Foot switch 2C7E:3102 \(Korvane FS3\), loaded \d{1,2} [A-Z][a-z]{2} \d{4} \d\d:\d\d from /;

// A file that loads (LOAD END) and holds what an editor would lose: a
// byte-order mark, CRLF line ends, a NUL and bytes that are not UTF-8.
const kTricky = Buffer.concat([Buffer.from([0xef, 0xbb, 0xbf]),
  Buffer.from('; pedals\r\nPID=3102\r\nFS1 KEY STATE CODE=04\r\n; \x00 and '), Buffer.from([0xff, 0xfe]),
  Buffer.from('\r\nFS2 FRONT EDGE CODE=05\r\n')]);

function writeFile(name, bytes) {
  const path = join(work, name);
  writeFileSync(path, bytes);
  return path;
}

async function openAndLoad(page, path) {
  await h.openFile(page, path);
  return h.loadAndRead(page, () => page.click('#load'));
}

// The section as the user reads it: the records' lines, their buttons'
// names, and the notice.
async function readRecords(page) {
  return page.evaluate(() => ({
    items: [...document.querySelectorAll('#records-list li')].map((li) => (li.querySelector('p') || li).textContent),
    buttons: [...document.querySelectorAll('#records-list button')].map((b) => b.textContent),
    notice: document.getElementById('records-notice').hidden ? '' : document.getElementById('records-notice').textContent,
  }));
}

/** Clicks the button whose whole text (with its hidden words) is `name`. */
async function clickButton(page, name) {
  const clicked = await page.evaluate((text) => {
    const button = [...document.querySelectorAll('button')].find((b) => b.textContent === text);
    if (button) button.click();
    return !!button;
  }, name);
  assert.ok(clicked, `a button "${name}"`);
}

test('a load is kept: the page opened again lists it, "Open this file" gives back the exact bytes, and Forget removes it', async () => {
  const url = await newOrigin();
  const path = writeFile('tricky.txt', kTricky);
  const first = await h.openPage(browser, url, kHid);
  const result = await openAndLoad(first.page, path);
  assert.equal(result.code, 0);
  assert.deepEqual(first.errors, []);
  await first.page.close();

  // Opened again in the same browser profile; the example is the document.
  const { page, errors } = await h.openPage(browser, url, kHid);
  const shown = await readRecords(page);
  assert.equal(shown.items.length, 1);
  assert.match(shown.items[0], new RegExp(kLoaded.source + 'tricky\\.txt$'));
  const tag = /^Open this file \((tricky\.txt, \d{1,2} [A-Z][a-z]{2} \d\d:\d\d:\d\d)\)$/.exec(shown.buttons[0]);
  assert.ok(tag, shown.buttons[0]);
  assert.deepEqual(shown.buttons, [`Open this file (${tag[1]})`, `Forget (${tag[1]})`]);
  assert.equal(shown.notice, '');
  await h.checkAxe(page, 'a kept load listed');

  const analysed = await h.runAndRead(page, () => clickButton(page, shown.buttons[0]));
  assert.equal(await page.$eval('#file-name', (e) => e.textContent), 'tricky.txt');
  assert.equal(analysed.code, 0);
  const saved = await h.downloads(page, work);
  assert.deepEqual(await saved('tricky.txt'), kTricky);

  await clickButton(page, shown.buttons[1]);
  assert.deepEqual(await readRecords(page), { items: ['No loads are kept yet.'], buttons: [], notice: '' });
  // The focus stays in the section.
  assert.equal(await page.evaluate(() => document.activeElement.id), 'records-heading');
  assert.deepEqual(errors, []);
  await page.close();
  const again = await h.openPage(browser, url, kHid);
  assert.deepEqual((await readRecords(again.page)).items, ['No loads are kept yet.']);
  await again.page.close();
});

test('only loads that end with LOAD END into a chosen foot switch are kept', async () => {
  const url = await newOrigin();
  const path = writeFile('fails.txt', kTricky);
  const failing = { devices: [{ ...kDevice, sendRejectsAt: 2 }], granted: false, chooserPicks: true };
  const { page, errors } = await h.openPage(browser, url, failing);
  assert.equal((await openAndLoad(page, path)).code, 2);
  await page.evaluate(() => { window.hidConfig.chooserPicks = false; });
  assert.equal((await h.loadAndRead(page, () => page.click('#load'))).code, null);
  // A file that sends nothing needs no foot switch, and leaves none to record.
  await h.openFile(page, writeFile('empty.txt', '; nothing\n'));
  assert.equal((await h.loadAndRead(page, () => page.click('#load'))).code, 0);
  assert.deepEqual(await readRecords(page), { items: ['No loads are kept yet.'], buttons: [], notice: '' });
  assert.deepEqual(errors, []);
  await page.close();
});

test('21 loads keep the last 20, newest first; a file over 256 KiB is kept by name only', async () => {
  const url = await newOrigin();
  const { page, errors } = await h.openPage(browser, url, kHid);
  for (let i = 0; i < 21; ++i) {
    const result = await openAndLoad(page, writeFile(`load${String(i).padStart(2, '0')}.txt`, 'PID=3102\nFS1 KEY STATE CODE=04\n'));
    assert.equal(result.code, 0);
  }
  let shown = await readRecords(page);
  assert.deepEqual(shown.items.map((item) => item.replace(kLoaded, '')),
    Array.from({ length: 20 }, (_, i) => `load${String(20 - i).padStart(2, '0')}.txt`));

  const big = Buffer.from('PID=3102\nFS1 KEY STATE CODE=04\n' + `${';'.repeat(99)}\n`.repeat(3072));
  assert.equal((await openAndLoad(page, writeFile('big.txt', big))).code, 0);
  shown = await readRecords(page);
  assert.equal(shown.items.length, 20);
  assert.match(shown.items[0], new RegExp(kLoaded.source + 'big\\.txt$'));
  assert.equal(shown.items[1].replace(kLoaded, ''), 'load20.txt');
  const first = await page.$eval('#records-list li', (li) => ({
    buttons: [...li.querySelectorAll('button')].map((b) => b.firstChild.textContent),
    text: li.textContent,
  }));
  assert.deepEqual(first.buttons, ['Forget']);
  assert.ok(first.text.includes(`The file (${big.length.toLocaleString('en')} bytes) was larger than the 256 KiB ` +
    'kept of a file here, so only its name is kept.'), first.text);
  assert.deepEqual(errors, []);
  await page.close();
});

// Runs in the page before its scripts: its storage fails as `how` says.
function breakStorage(how) {
  if (how === 'full') {
    Storage.prototype.setItem = function setItem() {
      throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
    };
  } else if (how === 'disabled') {
    Object.defineProperty(window, 'localStorage', {
      get() { throw new DOMException('Access is denied for this document.', 'SecurityError'); },
    });
  } else if (how === 'damaged') {
    localStorage.setItem('fsprog:load:1', '{"v":1,"time":');
    localStorage.setItem('fsprog:load:2', JSON.stringify({ v: 9, time: 1 }));
  }
}

// Full storage tells of itself when a load is to be kept; storage turned off, from the start.
const kBroken = [
  { how: 'full', notice: /^The last load was not kept: this browser's storage is full\. Forget older loads here to make room\. Loading works all the same\.$/, atStart: false },
  { how: 'disabled', notice: /^Loads are not kept: this browser does not let the page use its storage \(it is turned off/, atStart: true },
];

for (const b of kBroken) {
  test(`storage that is ${b.how}: the load ends with LOAD END all the same, and the section says why nothing was kept`, async () => {
    const url = await newOrigin();
    const { page, errors } = await h.openPage(browser, url, kHid, `(${breakStorage})(${JSON.stringify(b.how)})`);
    const atStart = await readRecords(page);
    assert.equal(atStart.notice !== '', b.atStart);
    if (b.atStart) assert.match(atStart.notice, b.notice);
    const result = await openAndLoad(page, writeFile(`${b.how}.txt`, kTricky));
    assert.equal(result.code, 0);
    assert.equal(result.failed, false);
    const shown = await readRecords(page);
    assert.deepEqual(shown.items, ['No loads are kept yet.']);
    assert.match(shown.notice, b.notice);
    await h.checkAxe(page, `storage ${b.how}`);
    assert.deepEqual(errors, []);
    await page.close();
  });
}

test('damaged records and those of an unknown version are left out with a notice, beside a good one; "Forget them" removes them', async () => {
  const url = await newOrigin();
  const { page, errors } = await h.openPage(browser, url, kHid, `(${breakStorage})("damaged")`);
  assert.equal((await readRecords(page)).notice,
    '2 kept loads could not be read (damaged, or kept by another version of this page) and are left out.Forget them');
  assert.equal((await openAndLoad(page, writeFile('good.txt', kTricky))).code, 0);
  const shown = await readRecords(page);
  assert.equal(shown.items.length, 1);
  assert.match(shown.items[0], new RegExp(kLoaded.source + 'good\\.txt$'));
  await h.checkAxe(page, 'damaged records beside a good one');
  await clickButton(page, 'Forget them');
  assert.equal((await readRecords(page)).notice, '');
  assert.deepEqual(await page.evaluate(() => Object.keys(localStorage).filter((k) => k.startsWith('fsprog:')).length), 1);
  assert.deepEqual(errors, []);
  await page.close();
});

test('opened from disk (file://), as the package installs it: the load is kept, and the page opened again lists it', async () => {
  const url = pathToFileURL(join(h.pageDir, 'index.html')).href;
  const path = writeFile('from-disk.txt', kTricky);
  const first = await h.openPage(browser, url, kHid);
  assert.equal(await first.page.evaluate(() => location.origin), 'file://');
  // Other pages opened from disk share the storage: only the page's own keys count.
  await first.page.evaluate(() => localStorage.setItem('another-page', 'theirs'));
  assert.equal((await openAndLoad(first.page, path)).code, 0);
  await first.page.close();
  const { page, errors } = await h.openPage(browser, url, kHid);
  const shown = await readRecords(page);
  assert.equal(shown.items.length, 1);
  assert.match(shown.items[0], new RegExp(kLoaded.source + 'from-disk\\.txt$'));
  assert.equal(shown.notice, '');
  await h.runAndRead(page, () => clickButton(page, shown.buttons[0]));
  const saved = await h.downloads(page, work);
  assert.deepEqual(await saved('from-disk.txt'), kTricky);
  assert.equal(await page.evaluate(() => localStorage.getItem('another-page')), 'theirs');
  assert.deepEqual(errors, []);
  await page.close();
});
