// Loads through a fake navigator.hid, injected before the page's scripts:
// what reaches sendReport, which device gets it (only one the user picked
// in this click's chooser), what the page says, that the result of a load
// stays on screen whatever the analysis does after it, and that the 800 ms
// pause neither blocks the page nor lets a second run in.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import * as h from './harness.mjs';

const kVendor = 0x2c7e;
const fiveLines = join(h.sourceDir, 'tests/kernel/five-lines.txt');
const twelveLines = join(h.sourceDir, 'tests/cases/twelve_lines.txt');

// The load of five-lines.txt as sendReport(report id, 7 bytes) calls.
const kFiveLineReports = [
  '0: 80 00 00 00 00 00 00',  // PID frame of "PID=3102"; it opens the device
  '0: 11 04 00 00 00 00 00',  // FS1 KEY STATE CODE=04: mode 1 x 16 + switch 1, code 04
  '0: 21 05 00 00 00 00 00',  // FS1 FRONT EDGE CODE=05
  '0: 8e 00 00 00 00 00 00',  // group end: the next line starts a new switch
  '0: 12 06 00 00 00 00 00',  // FS2 KEY STATE CODE=06
  '0: ee 8e 00 00 00 00 00',  // closing sequence: save frame (no NOSAVE line)
  '0: 00 00 00 00 00 00 00',  // empty frame
  '0: 8e 00 00 00 00 00 00',  // group end of switch 2's group
  '0: 00 00 00 00 00 00 00',  // empty frame
  '0: 8c 00 00 00 00 00 00',  // closing frame (no DEFAULT_TBL line)
  '0: 00 00 00 00 00 00 00',  // empty frame
  '0: 00 00 00 00 00 00 00',  // empty frame
];

const pedal = (collections, extra = {}) =>
  Object.assign({ vendorId: kVendor, productId: 0x3102, collections }, extra);

const suite = h.servePageInBrowser();

// Notes every text the live region is given, to count what screen readers hear.
function watchAnnouncements() {
  window.announced = [];
  document.addEventListener('DOMContentLoaded', () => {
    const region = document.getElementById('announcer');
    // Each announcement is an entry added to the log region.
    new MutationObserver((changes) => {
      for (const change of changes) {
        for (const node of change.addedNodes) if (node.textContent) window.announced.push(node.textContent);
      }
    }).observe(region, { childList: true });
  });
}

// How many times screen readers were told `text`: waits for the first
// time, then a while for any repeat.
async function timesAnnounced(page, text) {
  await page.waitForFunction((t) => window.announced.includes(t), { timeout: 5000 }, text).catch(() => {});
  await new Promise((resolve) => setTimeout(resolve, 300));
  return page.evaluate((t) => window.announced.filter((said) => said === t).length, text);
}

async function openAndLoad(hidConfig, file = fiveLines) {
  const { page, errors } = await h.openPage(suite.browser, suite.server.url, hidConfig, watchAnnouncements);
  await h.openFile(page, file);
  const result = await h.loadAndRead(page, () => page.click('#load'));
  const log = hidConfig.absent ? [] : await page.evaluate(() => window.hidLog);
  return { page, errors, result, log };
}

const hex = (bytes) => bytes.map((b) => b.toString(16).padStart(2, '0')).join(' ');
const sendsTo = (log, device) => log.filter((e) => e.call === 'sendReport' && e.device === device)
  .map((e) => `${e.reportId}: ${hex(e.data)}`);
const callsOf = (log, device) => log.filter((e) => e.device === device).map((e) => e.call);

const kCases = [
  {
    what: 'the five-line example: the twelve reports, as sendReport(0, 7 bytes), to the chosen device',
    hid: { devices: [pedal(h.collections.vendor())], granted: false, chooserPicks: true },
    text: '\nLOAD END\n', code: 0, target: 0, reports: kFiveLineReports,
  },
  {
    what: 'two foot switches of one model granted before; the chooser returns B only: everything to B, nothing to A',
    hid: { devices: [pedal(h.collections.vendor()), pedal(h.collections.vendor())], granted: true,
           chooserPicks: [1] },
    text: '\nLOAD END\n', code: 0, target: 1, reports: kFiveLineReports,
  },
  {
    what: 'composite: keyboard, system control and Keyboard-page collections are passed over; the ' +
          'vendor device, whose output report sits in a nested collection, gets everything',
    hid: { devices: [pedal(h.collections.withOutput(0x01, 0x06)), pedal(h.collections.withOutput(0x01, 0x80)),
                     pedal(h.collections.withOutput(0x07, 0x00)), pedal(h.collections.vendorNested())],
           granted: true, chooserPicks: true },
    text: '\nLOAD END\n', code: 0, target: 3, reports: kFiveLineReports,
  },
  {
    what: 'keyboard-only device first, vendor device second: the vendor device gets everything',
    hid: { devices: [pedal(h.collections.withOutput(0x01, 0x06)), pedal(h.collections.vendor())],
           granted: true, chooserPicks: true },
    text: '\nLOAD END\n', code: 0, target: 1, reports: kFiveLineReports,
  },
  {
    what: 'a vendor collection without an output report cannot take the load',
    hid: { devices: [pedal(h.collections.vendorInputOnly())], granted: true, chooserPicks: true },
    text: 'Can not connect to Device\n\nOPEN ERROR\n', code: 11, target: null,
  },
  {
    what: 'sendReport rejects the third report: LOAD ERROR, 2, and the device is closed',
    hid: { devices: [pedal(h.collections.vendor(), { sendRejectsAt: 3 })], granted: true, chooserPicks: true },
    text: '\nLOAD ERROR\n', code: 2, target: 0, reports: kFiveLineReports.slice(0, 3),
  },
  {
    what: 'open() rejects: OPEN ERROR, 10, after the pause',
    hid: { devices: [pedal(h.collections.vendor(), { openRejects: true })], granted: true, chooserPicks: true },
    text: '\nOPEN ERROR\n', code: 10, target: null, pauseAfterOpen: true,
  },
  {
    what: 'the chooser offers another model only (3103 for a 3102 file): Device not found !, 11',
    hid: { devices: [pedal(h.collections.vendor(), { productId: 0x3103 })], granted: true, chooserPicks: true },
    text: 'Device not found !\n\nOPEN ERROR\n', code: 11, target: null,
  },
  {
    what: 'no navigator.hid: no chooser, Can not find Device, 11',
    hid: { absent: true },
    text: 'Can not find Device\n\nOPEN ERROR\n', code: 11, target: null,
  },
];

for (const c of kCases) {
  test(c.what, async () => {
    const { page, errors, result, log } = await openAndLoad(c.hid);
    assert.equal(result.text, c.text);
    assert.equal(result.code, c.code);
    assert.match(result.file, /^five-lines\.txt, at \d\d:\d\d:\d\d$/);
    const devices = c.hid.devices || [];
    if (!c.hid.absent) {
      // The chooser is asked first, for the vendor's devices.
      assert.deepEqual(log[0] && log[0].filters, [{ vendorId: kVendor }]);
    }
    for (let device = 0; device < devices.length; ++device) {
      if (device === c.target) {
        assert.deepEqual(sendsTo(log, device), c.reports, `reports to device ${device}`);
        const calls = callsOf(log, device);
        assert.equal(calls[0], 'open');
        assert.equal(calls.at(-1), 'close');
      } else if (!c.pauseAfterOpen) {
        assert.deepEqual(callsOf(log, device), [], `calls to device ${device}`);
      }
    }
    if (c.pauseAfterOpen) {
      const open = log.find((e) => e.call === 'open');
      assert.deepEqual(callsOf(log, 0), ['open']);
      assert.ok(result.endedAt - open.t >= 790, `ended ${result.endedAt - open.t} ms after open()`);
    }
    assert.equal(result.failed, c.code !== 0);
    // Screen readers hear the outcome once.
    assert.equal(await timesAnnounced(page, `${result.summary} ${result.file}.`), 1);
    assert.deepEqual(errors, []);
    await page.close();
  });
}

// ---- What to do after a failed load ------------------------------------------

// What the load's panel says to do: its paragraphs, the commands shown, the
// buttons, and what the Copy button said.
async function readGuidance(page) {
  return page.evaluate(() => ({
    shown: !document.getElementById('load-guidance').hidden,
    text: [...document.querySelectorAll('#load-guidance-text p')].map((p) => p.textContent),
    commands: document.getElementById('load-commands').textContent,
    actions: [...document.querySelectorAll('#load-actions button')].map((b) => b.textContent),
    copied: document.getElementById('load-copied').textContent,
  }));
}

// Clicks the guidance's button with that text.
async function clickAction(page, label) {
  const clicked = await page.evaluate((text) => {
    const button = [...document.querySelectorAll('#load-actions button')].find((b) => b.textContent === text);
    if (button) button.click();
    return !!button;
  }, label);
  assert.ok(clicked, `a button "${label}"`);
}

// The README's commands that install the udev rule and apply it.
const kReadmeUdev = (() => {
  const readme = readFileSync(join(h.sourceDir, 'README.md'), 'utf8');
  const section = readme.slice(readme.indexOf('\n## Linux: permissions and troubleshooting\n'));
  return /```sh\n([\s\S]*?)\n```/.exec(section)[1];
})();

// A clipboard that takes the text (window.copied) or refuses it, as a
// browser does without the user's permission.
function fakeClipboard(refuse) {
  window.copied = [];
  Object.defineProperty(Navigator.prototype, 'clipboard', {
    configurable: true,
    get: () => ({
      async writeText(text) {
        if (refuse) throw new DOMException('Write permission denied.', 'NotAllowedError');
        window.copied.push(text);
      },
    }),
  });
}

const kNoChoice = [
  { what: 'Cancel in the chooser', devices: [pedal(h.collections.vendor())], picks: false },
  { what: 'a chooser with nothing to pick', devices: [], picks: true },
];

for (const c of kNoChoice) {
  test(`${c.what} starts no load and says what the chooser lists and why a foot switch may be missing; "Choose a foot switch again" asks again`, async () => {
    const { page, errors, result, log } = await openAndLoad({ devices: c.devices, granted: true, chooserPicks: c.picks });
    assert.deepEqual(log.map((e) => e.call), ['requestDevice']);
    assert.equal(result.code, null);
    assert.equal(result.summary, 'No foot switch was chosen, so nothing was loaded.');
    assert.match(result.file, /^five-lines\.txt, at \d\d:\d\d:\d\d$/);
    assert.equal(result.text, '');
    const guidance = await readGuidance(page);
    assert.equal(guidance.text[0], 'No foot switch was chosen. The chooser lists only foot switches of vendor 2C7E, ' +
      'the vendor this file is for (its VID line, or 2C7E without one).');
    assert.match(guidance.text[1], /may have another vendor id: the file's VID line must name it\.$/);
    // Headless Chromium here runs on Linux.
    assert.match(guidance.text[2], /^On Linux it may also lack fsprog's udev rule\./);
    assert.equal(guidance.commands, kReadmeUdev);
    assert.deepEqual(guidance.actions, ['Copy the commands', 'Choose a foot switch again']);
    await h.checkAxe(page, `no foot switch chosen (${c.what})`);

    // This time the user picks what the chooser offers.
    await page.evaluate(() => { window.hidConfig.chooserPicks = true; });
    const again = await h.loadAndRead(page, () => clickAction(page, 'Choose a foot switch again'));
    const calls = (await page.evaluate(() => window.hidLog)).map((e) => e.call);
    assert.equal(calls.filter((call) => call === 'requestDevice').length, 2);
    if (c.devices.length > 0) {
      assert.equal(again.text, '\nLOAD END\n');
      assert.equal((await readGuidance(page)).shown, false);
    } else {
      assert.equal(again.summary, 'No foot switch was chosen, so nothing was loaded.');
    }
    assert.deepEqual(errors, []);
    await page.close();
  });
}

test('open() rejected on Linux: the udev rule, its commands exactly as the README has them, and Copy', async () => {
  for (const refuse of [false, true]) {
    const { page, errors } = await h.openPage(suite.browser, suite.server.url,
      { devices: [pedal(h.collections.vendor(), { openRejects: true })], granted: false, chooserPicks: true },
      `(${fakeClipboard})(${refuse})`);
    await h.openFile(page, fiveLines);
    const result = await h.loadAndRead(page, () => page.click('#load'));
    assert.equal(result.code, 10);
    const guidance = await readGuidance(page);
    assert.match(guidance.text[0], /^The browser found the foot switch but could not open it\. On Linux the browser opens the foot switch through \/dev\/hidrawN, which only root may open until fsprog's udev rule/);
    assert.equal(guidance.text[1], 'The README explains it in its section "The udev rule" ' +
      '(/usr/share/doc/fsprog/README.md where the Debian package is installed).');
    assert.equal(guidance.commands, kReadmeUdev);
    assert.deepEqual(guidance.actions, ['Copy the commands']);
    await clickAction(page, 'Copy the commands');
    await page.waitForFunction(() => document.getElementById('load-copied').textContent !== '', { timeout: 5000 });
    if (refuse) {
      assert.equal((await readGuidance(page)).copied,
        'The browser did not let the page copy: select the commands above and copy them yourself.');
      assert.deepEqual(await page.evaluate(() => window.copied), []);
    } else {
      assert.equal((await readGuidance(page)).copied, 'Copied.');
      assert.deepEqual(await page.evaluate(() => window.copied), [kReadmeUdev]);
    }
    await h.checkAxe(page, `open() rejected, the clipboard ${refuse ? 'refused' : 'taken'}`);
    assert.deepEqual(errors, []);
    await page.close();
  }
});

test('another model chosen: nothing is sent, the page says which, "Set the model" rewrites the PID line, and the load then goes through', async () => {
  const { page, errors, result, log } = await openAndLoad(
    { devices: [pedal(h.collections.vendor(), { productId: 0x3103 })], granted: false, chooserPicks: true });
  assert.equal(result.code, 11);
  assert.equal(result.text, 'Device not found !\n\nOPEN ERROR\n');
  assert.deepEqual(log.filter((e) => e.call !== 'requestDevice'), []);
  const guidance = await readGuidance(page);
  assert.equal(guidance.text[0], 'You chose a 3103; this file is for a 3102.');
  assert.equal(guidance.commands, '');
  assert.deepEqual(guidance.actions, ['Set the model to 3103', 'Choose another foot switch']);
  await h.checkAxe(page, 'another model chosen');

  const before = await page.$eval('#editor', (e) => e.value);
  await h.runAndRead(page, () => clickAction(page, 'Set the model to 3103'));
  assert.equal(await page.$eval('#editor', (e) => e.value), before.replace('\nPID=3102\n', '\nPID=3103\n'));
  assert.equal(await page.$eval('#model', (e) => e.value), String(0x3103));
  const loaded = await h.loadAndRead(page, () => page.click('#load'));
  assert.equal(loaded.text, '\nLOAD END\n');
  assert.equal(sendsTo(await page.evaluate(() => window.hidLog), 0)[0], '0: 80 00 00 00 00 00 00');
  assert.deepEqual(errors, []);
  await page.close();
});

test('"Choose another foot switch" asks the chooser again, and loads the one picked there', async () => {
  const { page, errors } = await openAndLoad({
    devices: [pedal(h.collections.vendor(), { productId: 0x3101 }), pedal(h.collections.vendor())],
    granted: false, chooserPicks: [0] });
  assert.equal((await readGuidance(page)).text[0], 'You chose a 3101; this file is for a 3102.');
  await page.evaluate(() => { window.hidConfig.chooserPicks = [1]; });
  const again = await h.loadAndRead(page, () => clickAction(page, 'Choose another foot switch'));
  assert.equal(again.text, '\nLOAD END\n');
  const log = await page.evaluate(() => window.hidLog);
  assert.deepEqual(callsOf(log, 0), []);
  assert.deepEqual(sendsTo(log, 1), kFiveLineReports);
  assert.equal((await readGuidance(page)).shown, false);
  assert.deepEqual(errors, []);
  await page.close();
});

test('LOAD ERROR: unplug and replug, and the foot switch may hold part of the settings until then', async () => {
  const { page, errors, result } = await openAndLoad(
    { devices: [pedal(h.collections.vendor(), { sendRejectsAt: 3 })], granted: false, chooserPicks: true });
  assert.equal(result.code, 2);
  assert.deepEqual(await readGuidance(page), {
    shown: true,
    text: ['The load stopped part-way: until it is unplugged, the foot switch may hold part of the new ' +
      'settings. Unplug the foot switch, plug it in again, then load again.'],
    commands: '', actions: ['Load again'], copied: '',
  });
  await h.checkAxe(page, 'LOAD ERROR');
  assert.deepEqual(errors, []);
  await page.close();
});

test('the chooser\'s filter follows the file: a VID line names the vendor looked for', async () => {
  const { page, errors } = await h.openPage(suite.browser, suite.server.url, {
    devices: [pedal(h.collections.vendor()), pedal(h.collections.vendor(), { vendorId: 0x1234 })],
    granted: false, chooserPicks: true,
  });
  await h.runAndRead(page, async () => {
    await page.focus('#editor');
    await page.keyboard.down('Control');
    await page.keyboard.press('KeyA');
    await page.keyboard.up('Control');
    await page.keyboard.type('VID=1234\nPID=3102\nFS1 KEY STATE CODE=04\n');
  });
  const result = await h.loadAndRead(page, () => page.click('#load'));
  const log = await page.evaluate(() => window.hidLog);
  assert.deepEqual(log[0].filters, [{ vendorId: 0x1234 }]);
  assert.equal(result.text, '\nLOAD END\n');
  assert.deepEqual(callsOf(log, 0), []);
  assert.equal(sendsTo(log, 1)[1], '0: 11 04 00 00 00 00 00');
  assert.deepEqual(errors, []);
  await page.close();
});

// Edits the text and drops another file while a load runs or just after it:
// the analysis follows the edits, and the load's result stays as it was.
async function editAndDrop(page) {
  await page.focus('#editor');
  await page.keyboard.press('End');
  await page.keyboard.type(' ; typed during the load');
  await page.evaluate((text) => {
    const transfer = new DataTransfer();
    transfer.items.add(new File([text], 'dropped.txt', { type: 'text/plain' }));
    const zone = document.getElementById('drop-zone');
    zone.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
  }, 'PID=3103\nFS7 KEY STATE CODE=07\n');
  // The typing is not saved: the page asks first, and the answer is to open the dropped file.
  await page.waitForFunction(() => document.getElementById('discard').open, { polling: 'raf' });
  await page.click('#discard-open');
}

const kFailures = [
  { code: 2, text: '\nLOAD ERROR\n', device: pedal(h.collections.vendor(), { sendRejectsAt: 3 }), pause: true },
  { code: 10, text: '\nOPEN ERROR\n', device: pedal(h.collections.vendor(), { openRejects: true }), pause: true },
  { code: 11, text: 'Device not found !\n\nOPEN ERROR\n', device: pedal(h.collections.vendor(), { productId: 0x3101 }), pause: false },
];

for (const f of kFailures) {
  test(`a load that fails with ${f.code} keeps its result on screen through typing and a dropped file`, async () => {
    const { page, errors } = await h.openPage(suite.browser, suite.server.url,
      { devices: [f.device], granted: true, chooserPicks: true }, watchAnnouncements);
    await h.openFile(page, fiveLines);
    const runsBefore = await page.$eval('#result', (e) => Number(e.dataset.runs));
    let result;
    if (f.pause) {
      const ended = h.loadAndRead(page, () => page.click('#load'));
      await page.waitForFunction(
        () => document.getElementById('load-summary').textContent.includes('waiting for the foot switch'),
        { timeout: 10000, polling: 'raf' });
      await editAndDrop(page);
      result = await ended;
    } else {
      result = await h.loadAndRead(page, () => page.click('#load'));
      await editAndDrop(page);
    }
    // The analysis follows: the dropped file's own analysis, under its name.
    await page.waitForFunction((n) => Number(document.getElementById('result').dataset.runs) > n &&
      document.getElementById('output').textContent.includes('FS 7  Key State'), { timeout: 20000 }, runsBefore);
    await new Promise((resolve) => setTimeout(resolve, 700));  // any analysis still to come
    assert.equal(await page.$eval('#file-name', (e) => e.textContent), 'dropped.txt');
    assert.match(await page.$eval('#status', (e) => e.textContent), /^Exit code 0: the analysis is shown\.$/);
    const after = await h.readLoad(page);
    assert.deepEqual(after, { code: result.code, summary: result.summary, file: result.file, shown: true,
                              failed: true, text: result.text });
    assert.equal(after.code, f.code);
    assert.equal(after.text, f.text);
    assert.match(after.summary, new RegExp(`^Exit code ${f.code}: `));
    assert.match(after.file, /^five-lines\.txt, at \d\d:\d\d:\d\d$/);
    assert.equal(await timesAnnounced(page, `${after.summary} ${after.file}.`), 1);
    await h.checkAxe(page, `a failed load (${f.code}) beside a new analysis`);
    // Until the user dismisses it.
    await page.click('#load-dismiss');
    assert.equal(await page.$eval('#load-result', (e) => e.hidden), true);
    assert.deepEqual(errors, []);
    await page.close();
  });
}

test('during the pause the page runs on, Load waits, an edit is analysed after, and the load\'s result remains', async () => {
  const { page, errors } = await h.openPage(suite.browser, suite.server.url,
    { devices: [pedal(h.collections.vendor())], granted: true, chooserPicks: true });
  await h.openFile(page, fiveLines);
  await page.evaluate(() => {
    window.ticks = [];
    setInterval(() => window.ticks.push(performance.now()), 20);
  });
  const ended = h.loadAndRead(page, () => page.click('#load'));
  await page.waitForFunction(
    () => document.getElementById('load-summary').textContent.includes('waiting for the foot switch'),
    { timeout: 10000, polling: 'raf' });
  const disabled = await page.$$eval('#open, #save, #load, #usage, #analyse', (all) => all.map((b) => [b.id, b.disabled]));
  assert.deepEqual(disabled, [['open', false], ['save', false], ['load', true], ['usage', true], ['analyse', false]]);
  // Typing now asks for an analysis; it waits for the load to end.
  await page.focus('#editor');
  await page.evaluate(() => {
    const editor = document.getElementById('editor');
    editor.setSelectionRange(editor.value.length, editor.value.length);
  });
  await page.keyboard.type('FS3 KEY STATE CODE=07\n');
  const result = await ended;
  assert.equal(result.text, '\nLOAD END\n');
  // The analysis's own result: the typed line's entry beside its line number.
  await page.waitForFunction(
    () => document.getElementById('output').textContent.includes('FS 3  Key State'), { timeout: 20000 });
  const log = await page.evaluate(() => window.hidLog);
  const open = log.find((e) => e.call === 'open');
  const firstSend = log.find((e) => e.call === 'sendReport');
  assert.ok(firstSend.t - open.t >= 790, `the pause took ${firstSend.t - open.t} ms`);
  const ticks = await page.evaluate(() => window.ticks);
  const during = ticks.filter((t) => t > open.t && t < firstSend.t).length;
  // A 20 ms timer fires about 40 times in 800 ms; a blocking wait lets none through.
  assert.ok(during >= 10, `the page's timer fired ${during} times during the pause`);
  assert.deepEqual(sendsTo(log, 0), kFiveLineReports);
  // The load's result is still there, beside the new analysis.
  const kept = await h.readLoad(page);
  assert.equal(kept.text, '\nLOAD END\n');
  assert.equal(kept.code, 0);
  assert.equal(kept.summary, result.summary);
  assert.deepEqual(await page.$$eval('button', (all) => all.filter((b) => b.disabled && b.id === 'load').length), 0);
  assert.deepEqual(errors, []);
  await page.close();
});

test('a module that aborts while a load waits in its pause ends the load, closes the device, and the next load works', async () => {
  const { page, errors } = await h.openPage(suite.browser, suite.server.url,
    { devices: [pedal(h.collections.vendor())], granted: true, chooserPicks: true }, h.failableMemory);
  await h.openFile(page, fiveLines);
  const fiveLinesText = await page.$eval('#editor', (e) => e.value);
  // While the chooser is open (the load has taken the file's bytes), the
  // memory stops growing, and an edit asks for a description, 300 ms later,
  // within the 800 ms pause, that needs more than the module has: 40 bytes
  // for each of the edit's short lines. The module aborts under the waiting
  // load.
  await page.evaluate(() => {
    const summary = document.getElementById('load-summary');
    const observer = new MutationObserver(() => {
      if (!summary.textContent.includes('choose the foot switch')) return;
      observer.disconnect();
      window.failGrowth = true;
      const editor = document.getElementById('editor');
      editor.value = 'x\n'.repeat(100000);
      editor.dispatchEvent(new Event('input'));
    });
    observer.observe(summary, { childList: true, characterData: true, subtree: true });
  });
  const failed = await h.loadAndRead(page, () => page.click('#load'), 20000);
  assert.equal(failed.summary, 'The load failed: five-lines.txt: the page ran out of memory. ' +
    'Check it with the command line: fsprog five-lines.txt /t');
  assert.equal(failed.failed, true);
  assert.equal(await page.$eval('#load', (e) => e.disabled), false);
  let log = await page.evaluate(() => window.hidLog);
  assert.deepEqual(callsOf(log, 0), ['open', 'close']);
  // A new module takes the next load.
  await page.evaluate((text) => {
    window.failGrowth = false;
    const editor = document.getElementById('editor');
    editor.value = text;
    editor.dispatchEvent(new Event('input'));
  }, fiveLinesText);
  const next = await h.loadAndRead(page, () => page.click('#load'));
  assert.equal(next.text, '\nLOAD END\n');
  assert.equal(next.code, 0);
  log = await page.evaluate(() => window.hidLog);
  assert.deepEqual(sendsTo(log, 0), kFiveLineReports);
  assert.deepEqual(errors.filter((e) => !/^Aborted\(/.test(e)), []);
  await page.close();
});

test('the usage screen lists each granted foot switch that can take the load', async () => {
  const { page, errors } = await h.openPage(suite.browser, suite.server.url, {
    devices: [pedal(h.collections.vendor()), pedal(h.collections.withOutput(0x01, 0x06)),
              { vendorId: 0x046d, productId: 0xc077, collections: h.collections.vendor() },
              pedal(h.collections.vendor(), { productId: 0x3103 })],
    granted: true,
  });
  const result = await h.runAndRead(page, () => page.click('#usage'));
  assert.equal(result.text,
    'Usage : fsprog [FileName] [/t]\n' +
    '        FileName : Key code definition file (Default TolvarCode.txt)\n' +
    '        /t       : Only the analysis result of the definition file is displayed.\n' +
    ' Ver. 3.00\n' +
    '\n' +
    'Korvane PID=3102 is Connected\n' +
    'Korvane PID=3103 is Connected\n');
  assert.equal(result.code, 256);
  assert.equal(await page.$eval('#status', (e) => e.textContent), 'Exit code 256: the usage screen was shown.');
  assert.deepEqual(errors, []);
  await page.close();
});

test('a load leaves the analysis in its place: the output still shows the file\'s analysis', async () => {
  const { page, errors } = await h.openPage(suite.browser, suite.server.url,
    { devices: [pedal(h.collections.vendor(), { productId: 0x3103 })], granted: false, chooserPicks: true });
  const analysed = await h.openFile(page, twelveLines);
  const result = await h.loadAndRead(page, () => page.click('#load'));
  assert.equal(result.code, 0);
  assert.equal(await page.$eval('#output', (e) => e.textContent), analysed.text);
  assert.equal(await page.$eval('#status', (e) => e.textContent), analysed.status);
  assert.deepEqual(errors, []);
  await page.close();
});
