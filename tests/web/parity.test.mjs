// The page against the Linux binary (FSPROG_LINUX) on the same inputs: the
// analysis text and exit code, and for a load the frames each foot switch
// receives, the text and the exit code. The Linux binary loads into a system
// tree (FSPROG_SYSROOT) whose hidraw nodes are regular files; the page into
// a fake navigator.hid with the same three foot switches.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, join } from 'node:path';
import * as h from './harness.mjs';
import { frames, hex, kProducts, makeTree, runLinux as runIn } from './linux.mjs';

const runLinux = (args, root) => runIn(args, work, root);

let server;
let browser;
let work;
let page;
let errors;
let saved;
const inputs = [];

before(async () => {
  work = mkdtempSync(join(tmpdir(), 'fsprog-parity-'));
  for (const name of readdirSync(join(h.sourceDir, 'tests/cases')).sort()) {
    if (name.endsWith('.txt')) inputs.push(join(h.sourceDir, 'tests/cases', name));
  }
  inputs.push(join(h.sourceDir, 'examples/TolvarCode.txt'), join(h.sourceDir, 'tests/kernel/five-lines.txt'));
  const mix = join(work, 'mix150000.txt');
  writeFileSync(mix, execFileSync('bash', [join(h.sourceDir, 'bench/generate_mix.sh'), '150000'],
    { maxBuffer: 64 << 20 }));
  inputs.push(mix);

  server = await h.startServer();
  browser = await h.launchBrowser();
  ({ page, errors } = await h.openPage(browser, server.url, {
    devices: kProducts.map((productId) =>
      ({ vendorId: 0x2c7e, productId, collections: h.collections.vendor() })),
    granted: true,
    chooserPicks: true,
  }));
  saved = await h.downloads(page, work);
});
after(async () => {
  await browser?.close();
  await server?.close();
  if (work) rmSync(work, { recursive: true, force: true });
});

test('analysis: the page prints what the Linux binary prints, for every input', async () => {
  for (const input of inputs) {
    const expected = runLinux([input, '/t']);
    const shown = await h.openFile(page, input);
    // The whole output, as the page saves it: a long one is drawn in part.
    shown.text = (await saved(`${basename(input, '.txt')}-output.txt`, '#save-output')).toString('latin1');
    assert.equal(shown.text, expected.text, input);
    assert.equal(shown.code, expected.code, input);
  }
  console.log(`analysis identical on ${inputs.length} inputs`);
});

test('load: each foot switch receives the frames the Linux binary writes, for every input', async () => {
  let total = 0;
  for (const input of inputs) {
    const root = makeTree(work);
    const expected = runLinux([input], root);
    const expectedFrames = kProducts.map((_, n) => frames(readFileSync(join(root, `dev/hidraw${n}`))));
    rmSync(root, { recursive: true });

    await h.openFile(page, input);
    await page.evaluate(() => { window.hidLog.length = 0; });
    const shown = await h.loadAndRead(page, () => page.click('#load'), 600000);
    const sent = await page.evaluate((count) => {
      const perDevice = Array.from({ length: count }, () => []);
      for (const entry of window.hidLog) {
        if (entry.call === 'sendReport') perDevice[entry.device].push([entry.reportId, ...entry.data]);
      }
      return perDevice;
    }, kProducts.length);
    assert.equal(shown.text, expected.text, input);
    assert.equal(shown.code, expected.code, input);
    sent.forEach((reports, n) => {
      assert.deepEqual(reports.map(hex), expectedFrames[n], `${input}: frames to PID ${kProducts[n].toString(16)}`);
      total += reports.length;
    });
  }
  console.log(`load frames identical on ${inputs.length} inputs, ${total} frames in all`);
});

test('usage screen: the same listing of the three foot switches', async () => {
  const root = makeTree(work);
  const expected = runLinux(['/h'], root);
  const shown = await h.runAndRead(page, () => page.click('#usage'));
  // The first line names the program as it was started; the rest is equal.
  const tail = (text) => text.slice(text.indexOf('\n'));
  assert.equal(tail(shown.text), tail(expected.text));
  assert.equal(shown.text.split('\n')[0], 'Usage : fsprog [FileName] [/t]');
  // 64 is EX_USAGE: a POSIX exit status cannot hold the 256 of the page.
  assert.deepEqual([expected.code, shown.code], [64, 256]);
  assert.deepEqual(errors, []);
});
