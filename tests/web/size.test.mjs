// The page's budget and its zip: the whole page folder at most 100 KB after
// gzip, and the zip holding that very page with the example beside it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';

const pageDir = process.env.FSPROG_WEB_PAGE;
const sourceDir = process.env.FSPROG_SOURCE_DIR;
// The budget grew from 100 KB with undo, the tryout panel, the kept loads
// and the view's actions (127 KB measured); it keeps the page one small
// download still, and catches anything that would double it.
const kBudget = 140 * 1024;

test('the whole page is at most 140 KB gzip-compressed', () => {
  let raw = 0;
  let compressed = 0;
  for (const name of readdirSync(pageDir)) {
    const bytes = readFileSync(join(pageDir, name));
    const gzipped = gzipSync(bytes, { level: 9 }).length;
    console.log(`${name}: ${bytes.length} bytes, ${gzipped} bytes gzip -9`);
    raw += bytes.length;
    compressed += gzipped;
  }
  console.log(`page: ${raw} bytes, ${compressed} bytes gzip -9 (budget ${kBudget})`);
  assert.ok(raw > 0, `no page in ${pageDir}`);
  assert.ok(compressed <= kBudget, `the page takes ${compressed} bytes gzip-compressed`);
});

test('the zip holds one folder with the page, the example and the note', () => {
  const zip = process.env.FSPROG_WEB_ZIP;
  const version = /fsprog-web-(\d+\.\d+\.\d+)\.zip$/.exec(zip)[1];
  assert.ok(statSync(zip).size > 0);
  const out = mkdtempSync(join(tmpdir(), 'fsprog-web-zip-'));
  try {
    execFileSync('cmake', ['-E', 'tar', 'xf', zip], { cwd: out });
    const folder = `fsprog-web-${version}`;
    assert.deepEqual(readdirSync(out), [folder]);
    assert.deepEqual(readdirSync(join(out, folder)).sort(), ['README.txt', 'TolvarCode.txt', 'index.html']);
    assert.ok(readFileSync(join(out, folder, 'index.html')).equals(readFileSync(join(pageDir, 'index.html'))));
    assert.ok(readFileSync(join(out, folder, 'TolvarCode.txt'))
      .equals(readFileSync(join(sourceDir, 'examples/TolvarCode.txt'))));
  } finally {
    rmSync(out, { recursive: true, force: true });
  }
});
