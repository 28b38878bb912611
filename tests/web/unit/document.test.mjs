// The page's document: bytes kept exactly through edits that do not touch
// them, what the editor shows for bytes it cannot show as they are, and the
// line edits the configurator makes.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import {
  DefinitionDocument, displayText, encodeText, lineBytes, sameContent,
} from '../../../web/page/document.js';

const root = join(fileURLToPath(import.meta.url), '../../../..');
const bytes = (text) => Uint8Array.from(Buffer.from(text, 'latin1'));
const latin1 = (array) => Buffer.from(array).toString('latin1');

// Files whose bytes the editor cannot all show, each with what it shows and
// which lines the page names.
const kHidden = [
  {
    what: 'a UTF-8 byte-order mark: kept in front of line 1, outside the text',
    file: '\xef\xbb\xbfPID=3102\nFS1 KEY STATE CODE=04\n',
    text: 'PID=3102\nFS1 KEY STATE CODE=04\n',
    hidden: [{ kind: 'bom', lines: [1] }],
    removed: 'PID=3102\nFS1 KEY STATE CODE=04\n',
  },
  {
    what: 'a carriage return that ends no line: one line for fsprog, shown as a control picture',
    file: 'PID=3102\rFS1 KEY STATE CODE=04\n',
    text: 'PID=3102\u240dFS1 KEY STATE CODE=04\n',
    hidden: [{ kind: 'cr', lines: [1] }],
    removed: 'PID=3102\nFS1 KEY STATE CODE=04\n',
  },
  {
    what: 'a NUL, which ends what fsprog reads of its line, and another control byte',
    file: 'FS1 KEY STATE CODE=04\x00 CTRL=1\r\nFS2 KEY\x1bSTATE CODE=05\r\n',
    text: 'FS1 KEY STATE CODE=04\u2400 CTRL=1\nFS2 KEY\u241bSTATE CODE=05\n',
    hidden: [{ kind: 'nul', lines: [1] }, { kind: 'control', lines: [2] }],
    removed: 'FS1 KEY STATE CODE=04 CTRL=1\r\nFS2 KEYSTATE CODE=05\r\n',
  },
  {
    what: 'bytes that are not UTF-8 (Latin-1 comments), next to real UTF-8',
    file: '; Fu\xdfschalter\nFS1 KEY STATE CODE=04 ; \xc3\xa4\n',
    text: '; Fu\udcdfschalter\nFS1 KEY STATE CODE=04 ; \u00e4\n',
    hidden: [{ kind: 'invalid', lines: [1] }],
    removed: '; Fuschalter\nFS1 KEY STATE CODE=04 ; \xc3\xa4\n',
  },
];

test('bytes the editor cannot show: the text shown, the lines named, and an edit elsewhere keeps them', () => {
  for (const c of kHidden) {
    const doc = new DefinitionDocument('f.txt', bytes(c.file));
    assert.equal(doc.text(), c.text, c.what);
    assert.deepEqual(doc.hiddenBytes(), c.hidden, c.what);
    assert.equal(latin1(doc.toBytes()), c.file, c.what);
    // A no-op edit (a character typed and deleted again) changes nothing.
    assert.equal(doc.applyText(doc.text() + 'x'), true);
    assert.equal(doc.applyText(doc.text().slice(0, -1)), true);
    assert.equal(latin1(doc.toBytes()), c.file, `${c.what}: after a no-op edit`);
    // An edit on another line keeps them, and writes the new line with the
    // file's line ends.
    doc.applyText(doc.text() + 'AUX9 KEY STATE CODE=2C');
    const end = c.file.includes('\r\n') ? '\r\n' : '\n';
    assert.equal(latin1(doc.toBytes()), c.file + 'AUX9 KEY STATE CODE=2C', c.what);
    doc.applyText(doc.text().slice(0, -'AUX9 KEY STATE CODE=2C'.length) + 'A\nB');
    assert.equal(latin1(doc.toBytes()), c.file + 'A' + end + 'B', c.what);
    // The one explicit step that removes them.
    const fresh = new DefinitionDocument('f.txt', bytes(c.file));
    fresh.removeHiddenBytes();
    assert.equal(latin1(fresh.toBytes()), c.removed, c.what);
    assert.deepEqual(fresh.hiddenBytes(), [], c.what);
  }
});

test('an edited line with hidden bytes writes back the bytes its pictures stand for', () => {
  const doc = new DefinitionDocument('f.txt', bytes('FS1 KEY STATE CODE=04\x00 junk\n; \xff\n'));
  doc.applyText(doc.text().replace('junk', 'more junk').replace('; ', ';; '));
  assert.equal(latin1(doc.toBytes()), 'FS1 KEY STATE CODE=04\x00 more junk\n;; \xff\n');
  // A file that holds a control picture itself keeps it while its line is untouched.
  const picture = '; \u2400 is a picture\nFS1 KEY STATE CODE=04\n';
  const own = new DefinitionDocument('f.txt', new TextEncoder().encode(picture));
  own.applyText(own.text().replace('CODE=04', 'CODE=05'));
  assert.equal(new TextDecoder().decode(own.toBytes()), picture.replace('CODE=04', 'CODE=05'));
});

test('line ends: each line keeps its own, new lines take the file\'s, the last line may have none', () => {
  const mixed = 'A\r\nB\nC\r\nD';
  const doc = new DefinitionDocument('f.txt', bytes(mixed));
  assert.equal(doc.text(), 'A\nB\nC\nD');
  doc.applyText('A\nB2\nC\nX\nD');
  assert.equal(latin1(doc.toBytes()), 'A\r\nB2\nC\r\nX\r\nD');  // CRLF is the file's usual end
  doc.applyText('A\nB2\nC\nX\nD\n');
  assert.equal(latin1(doc.toBytes()), 'A\r\nB2\nC\r\nX\r\nD\r\n');
  doc.applyText('A\nB2\nC\nX');
  assert.equal(latin1(doc.toBytes()), 'A\r\nB2\nC\r\nX');
  const empty = new DefinitionDocument('e.txt', new Uint8Array(0));
  assert.equal(empty.text(), '');
  empty.splice(0, 0, [bytes('PID=3102')]);
  assert.equal(latin1(empty.toBytes()), 'PID=3102\n');
});

test('splice and swap: whole lines, the rest byte for byte', () => {
  const doc = new DefinitionDocument('f.txt', bytes('; top\r\nFS4 KEY MACRO CODE=0B ; one\r\nFS4 KEY MACRO CODE=0C\r\n'));
  doc.swap(1, 2);
  assert.equal(latin1(doc.toBytes()), '; top\r\nFS4 KEY MACRO CODE=0C\r\nFS4 KEY MACRO CODE=0B ; one\r\n');
  doc.splice(3, 0, [bytes('FS4 KEY MACRO CODE=28')]);  // before the empty line after the last feed
  assert.equal(latin1(doc.toBytes()),
    '; top\r\nFS4 KEY MACRO CODE=0C\r\nFS4 KEY MACRO CODE=0B ; one\r\nFS4 KEY MACRO CODE=28\r\n');
  doc.splice(1, 2, []);
  assert.equal(latin1(doc.toBytes()), '; top\r\nFS4 KEY MACRO CODE=28\r\n');
  doc.splice(2, 1, []);  // the empty last line: the file still ends with its line end
  assert.equal(latin1(doc.toBytes()), '; top\r\nFS4 KEY MACRO CODE=28\r\n');
  const unterminated = new DefinitionDocument('f.txt', bytes('A\nB'));
  unterminated.splice(2, 0, [bytes('C')]);
  assert.equal(latin1(unterminated.toBytes()), 'A\nB\nC');
  unterminated.splice(2, 1, []);
  assert.equal(latin1(unterminated.toBytes()), 'A\nB\n');
});

test('every golden case file and the example: opened and left alone, byte for byte', () => {
  const cases = join(root, 'tests/cases');
  const files = readdirSync(cases).filter((name) => name.endsWith('.txt')).map((name) => join(cases, name));
  files.push(join(root, 'examples/TolvarCode.txt'));
  assert.ok(files.length >= 8);
  for (const file of files) {
    const original = new Uint8Array(readFileSync(file));
    const doc = new DefinitionDocument(file, original);
    assert.deepEqual(doc.toBytes(), original, file);
    assert.equal(doc.applyText(doc.text()), false, file);
  }
});

test('display and encoding are inverse for every byte value outside UTF-8 sequences', () => {
  const all = Uint8Array.from({ length: 256 }, (_, b) => b).filter((b) => b !== 0x0a);
  assert.deepEqual(encodeText(displayText(all)), all);
  assert.equal(displayText(bytes('\t')), '\t');  // a tab is shown as it is
});

test('revision: a new one on every change of the content, never one given before', () => {
  const doc = new DefinitionDocument('f.txt', bytes('\xef\xbb\xbfA\r\nB\x00\r\nC\xff\r\n'));
  const seen = [doc.revision];
  const changes = [
    ['applyText that changes a line', () => doc.applyText(doc.text().replace('A', 'A2'))],
    ['splice', () => doc.splice(0, 0, [bytes('Z')])],
    ['splice that removes', () => doc.splice(0, 1, [])],
    ['swap', () => doc.swap(0, 1)],
    ['removeHiddenBytes', () => doc.removeHiddenBytes()],
    ['restore', () => doc.restore(doc.snapshot())],
  ];
  for (const [what, change] of changes) {
    change();
    assert.ok(!seen.includes(doc.revision), `${what}: revision ${doc.revision} was given before`);
    seen.push(doc.revision);
    // A new document never repeats a revision either.
    const other = new DefinitionDocument('g.txt', bytes('A'));
    assert.ok(!seen.includes(other.revision), `a new document after ${what}`);
    seen.push(other.revision);
  }
  // What changes nothing keeps the revision.
  const kept = doc.revision;
  assert.equal(doc.applyText(doc.text()), false);
  doc.snapshot();
  doc.toBytes();
  assert.equal(doc.revision, kept);
});

test('snapshot and restore: the exact bytes back, whatever the document did in between', () => {
  const file = '\xef\xbb\xbf; F\xfc\xdfe \xe2\x90\x80\r\nFS1 KEY STATE CODE=04\x00 x\r\nFS2 KEY\rSTATE CODE=05\nlast';
  const doc = new DefinitionDocument('f.txt', bytes(file));
  const start = doc.snapshot();
  doc.applyText(doc.text().replace('CODE=04', 'CODE=06') + '\nmore');
  doc.swap(0, 2);
  doc.splice(1, 1, [bytes('FS3 KEY STATE CODE=07')]);
  const middle = doc.snapshot();
  const middleBytes = latin1(doc.toBytes());
  doc.removeHiddenBytes();
  doc.splice(0, doc.lines.length, []);
  // Neither a snapshot nor its lines can be changed.
  assert.throws(() => { start.lines[0] = start.lines[1]; }, TypeError);
  assert.throws(() => { start.lines[0].text = 'changed'; }, TypeError);
  lineBytes(start.lines[0]).fill(0x41);
  doc.restore(start);
  assert.equal(latin1(doc.toBytes()), file);
  assert.equal(latin1(doc.lineEnd), '\r\n');
  // A restored document edits on from there, and the snapshots stay as they were.
  doc.splice(0, 1, []);
  doc.restore(middle);
  assert.equal(latin1(doc.toBytes()), middleBytes);
  doc.restore(start);
  assert.equal(latin1(doc.toBytes()), file);
  // Another document takes a snapshot whole: mark, line ends and all.
  const other = new DefinitionDocument('g.txt', new Uint8Array(0));
  other.restore(start);
  assert.equal(latin1(other.toBytes()), file);
  other.splice(1, 0, [bytes('new')]);  // a new line takes the snapshot's usual line end
  assert.ok(latin1(other.toBytes()).includes('\r\nnew\r\n'));
});

test('sameContent: the same bytes, however the lines were made', () => {
  const file = 'A\r\nB \xff\r\nC\n';
  const doc = new DefinitionDocument('f.txt', bytes(file));
  const opened = doc.snapshot();
  doc.applyText(doc.text().replace('C', 'CX'));
  assert.equal(sameContent(opened, doc.snapshot()), false);
  doc.applyText(doc.text().replace('CX', 'C'));  // typed and deleted again: new line objects
  assert.equal(sameContent(opened, doc.snapshot()), true);
  const cases = [
    ['another line end', 'A\nB \xff\r\nC\n'],
    ['a byte-order mark', '\xef\xbb\xbfA\r\nB \xff\r\nC\n'],
    ['another invalid byte', 'A\r\nB \xfe\r\nC\n'],
    ['no last line end', 'A\r\nB \xff\r\nC'],
  ];
  for (const [what, other] of cases) {
    assert.equal(sameContent(opened, new DefinitionDocument('g.txt', bytes(other)).snapshot()), false, what);
  }
  assert.equal(sameContent(opened, new DefinitionDocument('g.txt', bytes(file)).snapshot()), true);
  // A file that holds a control picture itself shows the same text as one
  // with the byte the picture stands for, but its bytes differ.
  const nul = new DefinitionDocument('f.txt', bytes('\x00\n'));
  const picture = new DefinitionDocument('f.txt', new TextEncoder().encode('\u2400\n'));
  assert.equal(nul.text(), picture.text());
  assert.equal(sameContent(nul.snapshot(), picture.snapshot()), false);
});
