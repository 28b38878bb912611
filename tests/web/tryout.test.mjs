// The "Try your pedals" panel driven the way the foot switch drives a
// browser: real key codes and mouse buttons through Puppeteer, as the
// example's pedals send them (a key held, a key pressed and released, a
// macro with its pause, mouse buttons), and what the panel makes of them.
// The panel only reads: the document stays byte for byte. The browser's
// own actions are stopped, each arrival is announced once, the focus is
// never trapped, and axe-core finds nothing in its states.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import * as h from './harness.mjs';

const example = readFileSync(join(h.sourceDir, 'examples/TolvarCode.txt'));
// The README's "my pedals".
const kMyPedals = [
  '; my pedals',
  'PID=3102',
  'FS1 KEY STATE CODE=E1              ; left shift while the pedal is down',
  'FS2 FRONT EDGE CODE=06 CTRL=1      ; Ctrl+C when pressed',
  'FS2 REAR EDGE CODE=19 CTRL=1       ; Ctrl+V when released',
  'FS3 KEY STATE CODE=MOUSE_L         ; left mouse button',
  'FS4 KEY MACRO CODE=0B SHIFT=1      ; a macro: "H", "i", a pause, Enter',
  'FS4 KEY MACRO CODE=0C',
  'FS4 KEY MACRO CODE=WAIT_A',
  'FS4 KEY MACRO CODE=28',
  'AUX9 KEY STATE CODE=2C ALT=1       ; Alt+Space',
  '',
].join('\n');

const suite = h.servePageInBrowser();
let work;
before(() => {
  work = mkdtempSync(join(tmpdir(), 'fsprog-tryout-'));
});
after(() => rmSync(work, { recursive: true, force: true }));

// Notes, in the page, what the panel left of each event (listeners added
// after the panel's own run after them) and every announcement.
async function watch(page) {
  await page.evaluate(() => {
    window.seen = [];
    const area = document.getElementById('try-area');
    for (const type of ['keydown', 'keyup', 'mousedown', 'contextmenu']) {
      area.addEventListener(type, (event) => window.seen.push(
        { type, code: event.code, button: event.button, prevented: event.defaultPrevented }));
    }
    window.announced = [];
    // Each announcement is an entry added to the log region.
    new MutationObserver((changes) => {
      for (const change of changes) {
        for (const node of change.addedNodes) if (node.textContent) window.announced.push(node.textContent);
      }
    }).observe(document.getElementById('announcer'), { childList: true });
  });
}

async function startTrying(page) {
  await page.click('#try-start');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'try-area');
  assert.equal(await page.$eval('#try-start', (e) => e.textContent), 'Stop trying');
}

test('the example\'s pedals as they arrive, matched to their switches; the file is left alone', async () => {
  const { page, errors } = await h.openPage(suite.browser, suite.server.url);
  const saved = await h.downloads(page, work);
  const editorBefore = await page.$eval('#editor', (e) => e.value);
  await watch(page);
  await startTrying(page);
  await h.checkAxe(page, 'trying, nothing arrived yet');

  // FS1: Left Shift held for 1.4 s.
  await page.keyboard.down('ShiftLeft');
  await h.sleep(1400);
  await page.keyboard.up('ShiftLeft');
  assert.match((await h.arrivals(page, 1))[0], /^Left Shift held 1\.[3-9] s: FS1 while held\.$/);

  // FS2 pressed, and released a moment later: Ctrl+C, then Ctrl+V.
  await h.chord(page, ['Control'], 'KeyC');
  await h.sleep(300);
  await h.chord(page, ['Control'], 'KeyV');
  assert.deepEqual((await h.arrivals(page, 3)).slice(1), [
    'Ctrl+C, pressed and let go: FS2 when pressed.',
    'Ctrl+V, pressed and let go: FS2 when released.',
  ]);

  // FS4's macro: Shift+H, I, a pause, Enter.
  await h.chord(page, ['Shift'], 'KeyH');
  await page.keyboard.press('KeyI');
  await h.sleep(600);
  await page.keyboard.press('Enter');
  assert.equal((await h.arrivals(page, 4))[3], 'Shift+H, I, pause, Enter: FS4\'s macro.');

  // Keys no switch of the file sends; F5 and F13 too are kept from the browser.
  await h.chord(page, ['Shift'], 'KeyZ');
  await page.keyboard.press('F13');
  await page.keyboard.press('F5');
  assert.deepEqual((await h.arrivals(page, 7)).slice(4), [
    'Shift+Z, pressed and let go: no switch in this file sends this.',
    'F13, pressed and let go: no switch in this file sends this.',
    'F5, pressed and let go: no switch in this file sends this.',
  ]);

  // FS3 holds the left button; AUX9 clicks the right one, whose menu is kept.
  const box = await h.holdMouse(page, '#try-area', 'left', 500);
  await page.mouse.click(box.x, box.y, { button: 'right' });
  await page.mouse.click(box.x, box.y, { button: 'middle' });
  assert.equal(await page.evaluate(() => document.activeElement.id), 'try-area');
  const mouse = (await h.arrivals(page, 10)).slice(7);
  assert.match(mouse[0], /^Left Mouse Button held 0\.[5-9] s: FS3 while held\.$/);
  assert.deepEqual(mouse.slice(1), [
    'Right Mouse Button, pressed and let go: AUX9 when pressed.',
    'Middle Mouse Button, pressed and let go: no switch in this file sends this.',
  ]);

  // What arrived, event by event, by the key table's names.
  const log = await h.listText(page, 'try-log');
  for (const line of ['Key down: Left Shift.', 'Key down: Ctrl+C.', 'Key down: Shift+H.', 'Key down: F13.',
    'Mouse button down: Right Mouse Button.']) {
    assert.ok(log.includes(line), `${line} in ${log.join(' | ')}`);
  }
  assert.ok(log.some((line) => /^Key up: Left Shift, after 1\.[3-9]\d s\.$/.test(line)), log.join(' | '));

  // The browser acted on none of it.
  const seen = await page.evaluate(() => window.seen);
  const unprevented = seen.filter((e) => !e.prevented).map((e) => `${e.type} ${e.code || e.button}`);
  assert.deepEqual(unprevented, []);
  for (const type of ['contextmenu', 'keydown', 'keyup', 'mousedown']) {
    assert.ok(seen.some((e) => e.type === type), `no ${type} seen`);
  }
  assert.ok(seen.some((e) => e.type === 'keydown' && e.code === 'F5'));

  // Each arrival told once.
  const told = await page.evaluate(() => window.announced);
  for (const text of await h.listText(page, 'try-arrivals')) {
    assert.equal(told.filter((t) => t.includes(text)).length, 1, `${text} in ${told.join(' | ')}`);
  }
  await h.checkAxe(page, 'trying, after arrivals');

  // Nothing was written into the file.
  assert.equal(await page.$eval('#editor', (e) => e.value), editorBefore);
  assert.ok((await saved('TolvarCode.txt')).equals(example));

  // Clear empties both lists.
  await page.click('#try-clear');
  assert.deepEqual([await h.listText(page, 'try-arrivals'), await h.listText(page, 'try-log')], [[], []]);
  assert.deepEqual(errors, []);
  await page.close();
});

test('Escape and Tab leave the panel, which names the keys the page cannot try', async () => {
  const { page, errors } = await h.openPage(suite.browser, suite.server.url);
  // The example's FS0 sends Escape and AUX10 Alt+Space.
  assert.equal(await page.$eval('#try-kept', (e) => e.hidden), false);
  assert.deepEqual(await h.listText(page, 'try-kept-list'), [
    'FS0 sends Escape, which leaves this panel.',
    'AUX10 sends Alt+Space, which opens the window menu on some systems.',
  ]);
  await watch(page);
  await startTrying(page);
  await page.keyboard.press('Escape');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'try-start');
  assert.equal(await page.$eval('#try-start', (e) => e.textContent), 'Start trying');

  // Back in with the keyboard: Tab is not taken, and moves on as everywhere.
  await page.keyboard.press('Tab');
  await page.keyboard.press('Tab');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'try-area');
  await page.keyboard.press('Tab');
  assert.notEqual(await page.evaluate(() => document.activeElement.id), 'try-area');
  assert.deepEqual(await page.evaluate(() => window.seen.filter((e) => e.type === 'keydown' && e.code === 'Tab')
    .map((e) => e.prevented)), [false]);
  assert.equal(await page.$eval('#try-start', (e) => e.textContent), 'Start trying');

  // A press on "Stop trying" stops, and keys go nowhere after it.
  await startTrying(page);
  await page.click('#try-start');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'try-start');
  assert.equal(await page.$eval('#try-start', (e) => e.textContent), 'Start trying');
  await page.keyboard.press('KeyZ');
  await h.sleep(2500);
  assert.deepEqual(await h.listText(page, 'try-arrivals'), []);
  await h.checkAxe(page, 'the panel with keys kept from the page');
  assert.deepEqual(errors, []);
  await page.close();
});

test('the panel follows the file: the README\'s "my pedals" opened', async () => {
  const { page, errors } = await h.openPage(suite.browser, suite.server.url);
  const file = join(work, 'pedals.txt');
  writeFileSync(file, kMyPedals);
  await h.openFile(page, file);
  assert.deepEqual(await h.listText(page, 'try-kept-list'),
    ['AUX9 sends Alt+Space, which opens the window menu on some systems.']);
  await startTrying(page);
  await h.chord(page, ['Alt'], 'Space');
  assert.deepEqual(await h.arrivals(page, 1), ['Alt+Space, pressed and let go: AUX9 while held.']);
  assert.equal(await page.$eval('#editor', (e) => e.value), kMyPedals);
  assert.deepEqual(errors, []);
  await page.close();
});
