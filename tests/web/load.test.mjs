// Loads through a fake navigator.hid, injected before the page's scripts:
// what reaches sendReport, which device gets it, what the page says, and
// that the 800 ms pause neither blocks the page nor lets a second run in.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import * as h from './harness.mjs';

const kVendor = 0x2c7e;
const fiveLines = join(h.sourceDir, 'tests/kernel/five-lines.txt');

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

async function loadFiveLines(hidConfig) {
  const { page, errors } = await h.openPage(suite.browser, suite.server.url, hidConfig);
  await h.openFile(page, fiveLines);
  const result = await h.runAndRead(page, () => page.click('#load'));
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
    what: 'composite: keyboard, system control and Keyboard-page collections are passed over; the ' +
          'vendor device, whose output report sits in a nested collection, gets everything',
    hid: { devices: [pedal(h.collections.withOutput(0x01, 0x06)), pedal(h.collections.withOutput(0x01, 0x80)),
                     pedal(h.collections.withOutput(0x07, 0x00)), pedal(h.collections.vendorNested())],
           granted: true },
    text: '\nLOAD END\n', code: 0, target: 3, reports: kFiveLineReports,
  },
  {
    what: 'keyboard-only device first, vendor device second: the vendor device gets everything',
    hid: { devices: [pedal(h.collections.withOutput(0x01, 0x06)), pedal(h.collections.vendor())],
           granted: true },
    text: '\nLOAD END\n', code: 0, target: 1, reports: kFiveLineReports,
  },
  {
    what: 'a vendor collection without an output report cannot take the load',
    hid: { devices: [pedal(h.collections.vendorInputOnly())], granted: true },
    text: 'Can not connect to Device\n\nOPEN ERROR\n', code: 11, target: null,
  },
  {
    what: 'sendReport rejects the third report: LOAD ERROR, 2, and the device is closed',
    hid: { devices: [pedal(h.collections.vendor(), { sendRejectsAt: 3 })], granted: true },
    text: '\nLOAD ERROR\n', code: 2, target: 0, reports: kFiveLineReports.slice(0, 3),
  },
  {
    what: 'open() rejects: OPEN ERROR, 10, after the pause',
    hid: { devices: [pedal(h.collections.vendor(), { openRejects: true })], granted: true },
    text: '\nOPEN ERROR\n', code: 10, target: null, pauseAfterOpen: true,
  },
  {
    what: 'nothing granted and nothing chosen: Device not found !, 11',
    hid: { devices: [pedal(h.collections.vendor())], granted: false, chooserPicks: false },
    text: 'Device not found !\n\nOPEN ERROR\n', code: 11, target: null,
  },
  {
    what: 'another model only (3103 for a 3102 file): Device not found !, 11',
    hid: { devices: [pedal(h.collections.vendor(), { productId: 0x3103 })], granted: true },
    text: 'Device not found !\n\nOPEN ERROR\n', code: 11, target: null,
  },
  {
    what: 'no navigator.hid: Can not find Device, 11',
    hid: { absent: true },
    text: 'Can not find Device\n\nOPEN ERROR\n', code: 11, target: null,
  },
];

for (const c of kCases) {
  test(c.what, async () => {
    const { page, errors, result, log } = await loadFiveLines(c.hid);
    assert.equal(result.text, c.text);
    assert.equal(result.code, c.code);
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
    assert.equal(await page.$eval('#status', (e) => e.classList.contains('failed')), c.code !== 0);
    assert.deepEqual(errors, []);
    await page.close();
  });
}

test('during the pause the page runs on, its buttons are disabled, and an analysis waits its turn', async () => {
  const { page, errors } = await h.openPage(suite.browser, suite.server.url,
    { devices: [pedal(h.collections.vendor())], granted: true });
  await h.openFile(page, fiveLines);
  await page.evaluate(() => {
    window.ticks = [];
    setInterval(() => window.ticks.push(performance.now()), 20);
  });
  await page.click('#load');
  await page.waitForFunction(
    () => document.getElementById('status').textContent.includes('waiting for the foot switch'),
    { timeout: 10000, polling: 'raf' });
  const disabled = await page.$$eval('button', (all) => all.map((b) => [b.id, b.disabled]));
  assert.deepEqual(disabled, [['open', true], ['save', true], ['analyse', true], ['load', true], ['usage', true]]);
  // Typing now asks for an analysis; it must wait for the load to end.
  await page.focus('#editor');
  await page.keyboard.press('End');
  await page.evaluate(() => {
    const editor = document.getElementById('editor');
    editor.setSelectionRange(editor.value.length, editor.value.length);
  });
  await page.keyboard.type('FS3 KEY STATE CODE=07\n');
  // The analysis's own result: the typed line's entry beside its line number.
  await page.waitForFunction(
    () => document.getElementById('output').textContent.includes('FS 3  Key State'),
    { timeout: 20000 });
  const log = await page.evaluate(() => window.hidLog);
  const open = log.find((e) => e.call === 'open');
  const firstSend = log.find((e) => e.call === 'sendReport');
  assert.ok(firstSend.t - open.t >= 790, `the pause took ${firstSend.t - open.t} ms`);
  const ticks = await page.evaluate(() => window.ticks);
  const during = ticks.filter((t) => t > open.t && t < firstSend.t).length;
  // A 20 ms timer fires about 40 times in 800 ms; a blocking wait lets none through.
  assert.ok(during >= 10, `the page's timer fired ${during} times during the pause`);
  assert.deepEqual(sendsTo(log, 0), kFiveLineReports);
  assert.deepEqual(await page.$$eval('button', (all) => all.filter((b) => b.disabled).length), 0);
  assert.deepEqual(errors, []);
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
