// The Linux fsprog (FSPROG_LINUX) as the browser suites use it: to compare
// the page with the command line, and to read back what the page writes.
// A load goes into a system tree (FSPROG_SYSROOT) whose hidraw nodes are
// regular files, one per foot switch model, which then hold the frames.
import { spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export const linux = process.env.FSPROG_LINUX;
export const kProducts = [0x3101, 0x3102, 0x3103];
// A vendor collection with one 8-byte output report: the settings interface.
const kSettingsDescriptor = Buffer.from('0600ff0901a10115002600ff7508950809019102c0', 'hex');

/** A system tree with the three foot switches as hidraw0..2, in `work`. */
export function makeTree(work) {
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

/** Runs the Linux fsprog in `cwd` with FSPROG_SYSROOT=root (a tree without devices when absent). */
export function runLinux(args, cwd, root) {
  const run = spawnSync(linux, args, {
    cwd, env: { ...process.env, FSPROG_SYSROOT: root || join(cwd, 'none') },
    maxBuffer: 256 << 20,
  });
  return { text: run.stdout.toString('latin1'), code: run.status };
}

export const hex = (bytes) => Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join(' ');

/** The 8-byte frames a load wrote to a node, as hex. */
export function frames(bytes) {
  const out = [];
  for (let at = 0; at < bytes.length; at += 8) out.push(hex(bytes.subarray(at, at + 8)));
  return out;
}

/**
 * Loads `content` (bytes or latin1 text) with the Linux fsprog and returns
 * the frames each foot switch model received, the text and the exit code.
 */
export function loadWithLinux(content) {
  const work = mkdtempSync(join(tmpdir(), 'fsprog-linux-'));
  try {
    const file = join(work, 'load.txt');
    writeFileSync(file, typeof content === 'string' ? Buffer.from(content, 'latin1') : content);
    const root = makeTree(work);
    const result = runLinux([file], work, root);
    const perModel = kProducts.map((_, n) => frames(readFileSync(join(root, `dev/hidraw${n}`))));
    return { ...result, perModel };
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
}
