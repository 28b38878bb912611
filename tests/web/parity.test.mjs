// The page against the Linux binary (FSPROG_LINUX) on the same inputs: the
// analysis text and exit code, and for a load the frames each foot switch
// receives, the text and the exit code. The Linux binary loads into a system
// tree (FSPROG_SYSROOT) whose hidraw nodes are regular files; the page into
// a fake navigator.hid with the same three foot switches.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import * as h from './harness.mjs';

const linux = process.env.FSPROG_LINUX;
const kProducts = [0x3101, 0x3102, 0x3103];
// A vendor collection with one 8-byte output report: the settings interface.
const kSettingsDescriptor = Buffer.from('0600ff0901a10115002600ff7508950809019102c0', 'hex');

let server;
let browser;
let work;
let page;
let errors;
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
  }));
});
after(async () => {
  await browser?.close();
  await server?.close();
  if (work) rmSync(work, { recursive: true, force: true });
});

// A system tree with the three foot switches as hidraw0..2.
function makeTree() {
  const root = mkdtempSync(join(work, 'root-'));
  mkdirSync(join(root, 'dev'));
  kProducts.forEach((product, n) => {
    const device = join(root, `sys/class/hidraw/hidraw${n}/device`);
    mkdirSync(device, { recursive: true });
    writeFileSync(join(device, 'uevent'),
      `HID_ID=0003:00002C7E:0000${product.toString(16).toUpperCase()}\n`);
    writeFileSync(join(device, 'report_descriptor'), kSettingsDescriptor);
    writeFileSync(join(root, `dev/hidraw${n}`), '');
  });
  return root;
}

function runLinux(args, root) {
  const run = spawnSync(linux, args, {
    cwd: root || work, env: { ...process.env, FSPROG_SYSROOT: root || join(work, 'none') },
    maxBuffer: 256 << 20,
  });
  return { text: run.stdout.toString('latin1'), code: run.status };
}

const hex = (bytes) => Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join(' ');
function frames(bytes) {
  const out = [];
  for (let at = 0; at < bytes.length; at += 8) out.push(hex(bytes.subarray(at, at + 8)));
  return out;
}

test('analysis: the page prints what the Linux binary prints, for every input', async () => {
  for (const input of inputs) {
    const expected = runLinux([input, '/t']);
    const shown = await h.openFile(page, input);
    assert.equal(shown.text, expected.text, input);
    assert.equal(shown.code, expected.code, input);
  }
  console.log(`analysis identical on ${inputs.length} inputs`);
});

test('load: each foot switch receives the frames the Linux binary writes, for every input', async () => {
  let total = 0;
  for (const input of inputs) {
    const root = makeTree();
    const expected = runLinux([input], root);
    const expectedFrames = kProducts.map((_, n) => frames(readFileSync(join(root, `dev/hidraw${n}`))));
    rmSync(root, { recursive: true });

    await h.openFile(page, input);
    await page.evaluate(() => { window.hidLog.length = 0; });
    const shown = await h.runAndRead(page, () => page.click('#load'), 600000);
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
  const root = makeTree();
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
