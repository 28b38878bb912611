// The page's document: bytes kept exactly through edits that do not touch
// them, what the editor shows for bytes it cannot show as they are, and the
// line edits the configurator makes.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { DefinitionDocument, displayText, encodeText } from '../../../web/page/document.js';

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
