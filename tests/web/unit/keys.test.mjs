// The key table of the page (web/page/keys.js) and the documentation
// generated from it. Pure: no browser. Run from the repository root:
//   node --test tests/web/unit/keys.test.mjs
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, describe, it } from 'node:test';
import { fileURLToPath } from 'node:url';

import {
  GROUPS,
  KEYS,
  MODIFIERS,
  describeKey,
  keyByUsage,
  keyLabel,
  usageOfCode,
} from '../../../web/page/keys.js';

const root = fileURLToPath(new URL('../../../', import.meta.url));
const generator = join(root, 'scripts', 'keys-doc.mjs');
const hex = (n) => '0x' + n.toString(16).toUpperCase();

/**
 * A prerequisite of this machine is missing: skip with the command that
 * installs it, but fail under CI, where everything must be there.
 */
function missing(t, what, install) {
  if (process.env.CI === 'true') assert.fail(`${what} is missing (install: ${install})`);
  t.skip(`${what} is missing: ${install}`);
}

describe('the key table', () => {
  // The HID Usage Tables reserve these ids of the Keyboard/Keypad page.
  const reserved = (u) => (u >= 0xa5 && u <= 0xaf) || u === 0xde || u === 0xdf;
  const ownCodes = [0xf1, 0xf2, 0xf4, 0xfd, 0xfe];

  it('has every keyboard-page id from 0x04 to 0xE7 but the reserved ones, and the mouse buttons and pauses, once each, in order', () => {
    const expected = [];
    for (let u = 0x04; u <= 0xe7; ++u) if (!reserved(u)) expected.push(u);
    expected.push(...ownCodes);
    assert.deepEqual(KEYS.map((k) => hex(k.usage)), expected.map(hex));
    for (const u of [0x00, 0x03, 0xa5, 0xaf, 0xde, 0xdf, 0xe8, 0xf0, 0xf3, 0xff, 0x104]) {
      assert.equal(keyByUsage(u), undefined, hex(u));
    }
    for (const k of KEYS) assert.equal(keyByUsage(k.usage), k);
  });

  it('has non-empty, unique names, and groups that are all listed and all used', () => {
    const names = new Set();
    for (const k of KEYS) {
      assert.match(k.name, /^\S(.*\S)?$/, `${hex(k.usage)} name ${JSON.stringify(k.name)}`);
      const folded = k.name.toLowerCase();
      assert.ok(!names.has(folded), `name ${k.name} twice`);
      names.add(folded);
      assert.ok(GROUPS.includes(k.group), `${hex(k.usage)} group ${k.group}`);
    }
    assert.deepEqual(
      GROUPS.filter((g) => !KEYS.some((k) => k.group === g)),
      [],
      'groups without a key',
    );
  });

  it('maps each KeyboardEvent.code to one key, and back', () => {
    const seen = new Map();
    for (const k of KEYS) {
      if (k.code === undefined) continue;
      assert.match(k.code, /^[A-Z][A-Za-z0-9]+$/, hex(k.usage));
      assert.ok(!seen.has(k.code), `${k.code} on ${hex(seen.get(k.code) ?? 0)} and ${hex(k.usage)}`);
      seen.set(k.code, k.usage);
      assert.equal(usageOfCode(k.code), k.usage, k.code);
    }
    // The foot switch's own codes are no keys a browser reports.
    for (const u of ownCodes) assert.equal(keyByUsage(u)?.code, undefined, hex(u));
  });

  it('cannot be changed by a user of the module', () => {
    assert.ok(Object.isFrozen(KEYS) && KEYS.every(Object.isFrozen));
    assert.ok(Object.isFrozen(MODIFIERS) && MODIFIERS.every(Object.isFrozen));
    assert.ok(Object.isFrozen(GROUPS));
  });

  it('has the value words and modifier fields of the definition file parser', () => {
    // The words' values from definition/matchers.h, the modifier bits from
    // the field table of definition/interpreter.cpp.
    const matchers = readFileSync(join(root, 'definition', 'matchers.h'), 'utf8');
    const constants = { MOUSE_L: 'kMouseLeft', MOUSE_R: 'kMouseRight', MOUSE_C: 'kMouseCenter', WAIT_A: 'kWaitA', WAIT_B: 'kWaitB' };
    const words = KEYS.filter((k) => k.word !== undefined);
    assert.deepEqual(words.map((k) => k.word).sort(), Object.keys(constants).sort());
    for (const k of words) {
      const m = new RegExp(`\\b${constants[k.word]} = (0x[0-9A-Fa-f]+);`).exec(matchers);
      assert.ok(m, `${constants[k.word]} not found in definition/matchers.h`);
      assert.equal(hex(k.usage), hex(Number(m[1])), k.word);
    }
    const interpreter = readFileSync(join(root, 'definition', 'interpreter.cpp'), 'utf8');
    const fields = [...interpreter.matchAll(/\{"(CTRL|SHIFT|ALT|START)", (0x[0-9A-Fa-f]+)\}/g)].map(
      (m) => ({ field: m[1], bit: Number(m[2]) }),
    );
    assert.deepEqual(
      MODIFIERS.map(({ field, bit }) => ({ field, bit })),
      fields,
      'modifier fields of definition/interpreter.cpp',
    );
  });
});

describe('keyLabel and describeKey', () => {
  it('write a named code by its name, and any other as 0x with at least two upper-case digits', () => {
    const cases = [
      [0x06, 'C'],
      [0x27, '0'],
      [0xe1, 'Left Shift'],
      [0xfe, 'Pause B'],
      [0x00, '0x00'],
      [0xa5, '0xA5'], // reserved
      [0xdf, '0xDF'],
      [0xe8, '0xE8'],
      [0x1ff, '0x1FF'],
      [-1, '0xFFFFFFFF'], // a negative code as the analysis shows it
      [0xffffffff, '0xFFFFFFFF'],
    ];
    for (const [usage, label] of cases) assert.equal(keyLabel(usage), label, String(usage));
    for (const bad of [1.5, NaN, Infinity, 2 ** 32, -(2 ** 31) - 1]) {
      assert.throws(() => keyLabel(bad), RangeError, String(bad));
    }
  });

  it('write the modifiers first, in the order of the definition file fields', () => {
    const cases = [
      [0x06, 0x01, 'Ctrl+C'],
      [0xe1, 0x00, 'Left Shift'],
      [0xf1, 0x00, 'Left Mouse Button'],
      [0x2c, 0x04, 'Alt+Space'],
      [0x3b, 0x08, 'Win/Cmd+F2'],
      [0x19, 0x03, 'Ctrl+Shift+V'],
      [0x04, 0x0f, 'Ctrl+Shift+Alt+Win/Cmd+A'],
      [0xa5, 0x02, 'Shift+0xA5'],
      [0xfd, 0x00, 'Pause A'],
    ];
    for (const [usage, modifiers, text] of cases) assert.equal(describeKey(usage, modifiers), text);
    for (const bad of [-1, 0x10, 0.5, NaN]) {
      assert.throws(() => describeKey(0x04, bad), RangeError, String(bad));
    }
    assert.throws(() => describeKey(0.5, 0), RangeError);
  });
});

describe('KeyboardEvent.code', () => {
  it('gives the usage id of the key in that position', () => {
    // Written independently of the table, from the HID Usage Tables and the
    // UI Events code values. Every pair but the last two was also measured:
    // the key code that Linux's HID driver gives each usage, sent through X11
    // into Chromium 156, came out as this code.
    const expected = {
      KeyA: 0x04, KeyZ: 0x1d, Digit1: 0x1e, Digit9: 0x26, Digit0: 0x27,
      Enter: 0x28, Escape: 0x29, Backspace: 0x2a, Tab: 0x2b, Space: 0x2c,
      Backslash: 0x31, Quote: 0x34, Backquote: 0x35, Slash: 0x38, CapsLock: 0x39,
      F1: 0x3a, F12: 0x45, F13: 0x68, F24: 0x73, PrintScreen: 0x46,
      Delete: 0x4c, ArrowRight: 0x4f, ArrowUp: 0x52, NumLock: 0x53,
      NumpadEnter: 0x58, Numpad1: 0x59, Numpad9: 0x61, Numpad0: 0x62, NumpadDecimal: 0x63,
      IntlBackslash: 0x64, ContextMenu: 0x65, NumpadEqual: 0x67,
      ControlLeft: 0xe0, ShiftLeft: 0xe1, AltLeft: 0xe2, MetaLeft: 0xe3,
      ControlRight: 0xe4, ShiftRight: 0xe5, AltRight: 0xe6, MetaRight: 0xe7,
      // The rarer keys.
      Open: 0x74, Help: 0x75, Again: 0x79, Paste: 0x7d, AudioVolumeMute: 0x7f,
      AudioVolumeDown: 0x81, NumpadComma: 0x85, IntlRo: 0x87, KanaMode: 0x88,
      IntlYen: 0x89, Convert: 0x8a, NonConvert: 0x8b, Lang1: 0x90, Lang5: 0x94,
      NumpadParenLeft: 0xb6, NumpadParenRight: 0xb7,
      // Firefox before 118.
      OSLeft: 0xe3, OSRight: 0xe7,
    };
    for (const [code, usage] of Object.entries(expected)) {
      assert.equal(hex(usageOfCode(code) ?? 0), hex(usage), code);
    }
  });

  it('gives nothing for codes of keys the foot switch cannot send, and for non-codes', () => {
    // BrowserStop: Chromium on Linux reports HID 0x78 (Stop) so, but it is
    // the consumer page's key; Fn and the media keys have no keyboard-page id.
    for (const code of ['', 'Unidentified', 'Fn', 'FnLock', 'BrowserStop', 'MediaPlayPause', 'keya', 'KEYA', '__proto__', 'constructor']) {
      assert.equal(usageOfCode(code), undefined, JSON.stringify(code));
    }
  });

  it('is not claimed for the keys that browsers report with another key\'s code', () => {
    // Measured in Chromium on Linux: Non-US Hash reports "Backslash", Clear
    // and Keypad Clear "Delete", Menu and International 6 no code at all.
    for (const u of [0x32, 0x9c, 0x76, 0x8c]) assert.equal(keyByUsage(u)?.code, undefined, hex(u));
    assert.equal(usageOfCode('Backslash'), 0x31);
    assert.equal(usageOfCode('Delete'), 0x4c);
  });
});

describe('the cross-check with usb.ids', () => {
  // Debian's usb.ids names the Keyboard/Keypad page in its section
  // "HUT 07  Keyboard": one line a usage, a tab, three hex digits, two
  // blanks, the name. It lacks the extra keypad keys 0xB0-0xDD.
  const path = '/var/lib/usbutils/usb.ids';

  function keyboardSection() {
    const lines = readFileSync(path, 'utf8').split('\n');
    const start = lines.findIndex((line) => /^HUT 07\s/.test(line));
    assert.ok(start >= 0, 'no "HUT 07" section');
    const names = new Map();
    for (const line of lines.slice(start + 1)) {
      const m = /^\t([0-9a-f]{3})\s+(.+)$/.exec(line);
      if (!m) break;
      const usage = parseInt(m[1], 16);
      if (usage >= 0x04 && usage <= 0xe7) names.set(usage, m[2]);
    }
    return names;
  }

  // Names compared as word sets: case and order left aside ("Control Left"
  // is "Left Ctrl"), parenthesised notes dropped, and only the first of
  // usb.ids's "1 and !" pairs kept. Aliases of usb.ids's words to ours:
  // Control is Ctrl, GUI is Win/Cmd, and "Rigth" is its misspelling of Right.
  const aliases = { control: 'ctrl', gui: 'win/cmd', rigth: 'right' };
  const words = (name) =>
    name
      .toLowerCase()
      .replace(/\([^)]*\)/g, ' ')
      .split(' and ')[0]
      .replace(/\b([a-z]+) (\d)\b/g, '$1$2') // "LANG 1" is LANG1
      .split(/\s+/)
      .filter(Boolean)
      .map((w) => aliases[w] ?? w)
      .sort();

  // Where our names may differ from usb.ids's, and why.
  const differs = {
    0x28: 'usb.ids: Return (Enter)',
    0x2a: 'usb.ids: Delete (Backspace)',
    0x65: 'usb.ids: Keyboard Application, the key that opens the context menu',
    0x86: 'usb.ids spells the sign out: Keypad Equal Sign',
    0x5f: 'usb.ids skips 0x5E, so its Keypad 6 to Keypad 8 sit one id too high',
    0x60: 'as 0x5F',
    0x61: 'as 0x5F',
    0x62: 'as 0x5F, and names Keypad 8 twice instead of Keypad 9 and 0',
    0xa1: 'usb.ids: Open; the HID tables name it Oper',
  };
  // usb.ids names punctuation keys by their two US symbols ("- and _"),
  // the table by the key's name.
  const strictGroups = ['Letters', 'Digits', 'Function keys', 'Modifiers'];

  it('names no keyboard-page id that the table lacks', (t) => {
    if (!existsSync(path)) return missing(t, path, 'apt-get install -y usb.ids');
    const names = keyboardSection();
    assert.ok(names.size >= 150, `only ${names.size} ids read from ${path}`);
    const lacking = [...names].filter(([u]) => !keyByUsage(u)).map(([u, n]) => `${hex(u)} ${n}`);
    assert.deepEqual(lacking, []);
  });

  it('agrees on the names of letters, digits, F1 to F24 and the modifiers', (t) => {
    if (!existsSync(path)) return missing(t, path, 'apt-get install -y usb.ids');
    const names = keyboardSection();
    const strict = KEYS.filter((k) => strictGroups.includes(k.group));
    assert.equal(strict.length, 26 + 10 + 24 + 8);
    for (const k of strict) {
      assert.ok(names.has(k.usage), `usb.ids lacks ${hex(k.usage)}`);
      assert.deepEqual(words(k.name), words(names.get(k.usage)), `${hex(k.usage)}: ${k.name} / ${names.get(k.usage)}`);
    }
  });

  it('agrees elsewhere on the words the names share: one name\'s words hold the other\'s', (t) => {
    if (!existsSync(path)) return missing(t, path, 'apt-get install -y usb.ids');
    const names = keyboardSection();
    let compared = 0;
    for (const [usage, theirs] of names) {
      const k = keyByUsage(usage);
      if (!k || strictGroups.includes(k.group) || k.group === 'Punctuation' || usage in differs) continue;
      const a = words(k.name);
      const b = words(theirs);
      const holds = (outer, inner) => inner.every((w) => outer.includes(w));
      assert.ok(holds(a, b) || holds(b, a), `${hex(usage)}: ${k.name} / ${theirs}`);
      ++compared;
    }
    assert.ok(compared >= 70, `only ${compared} names compared`);
  });
});

describe('the generated documentation', () => {
  const work = mkdtempSync(join(tmpdir(), 'keys-doc-'));
  after(() => rmSync(work, { recursive: true, force: true }));
  const run = (...args) => spawnSync(process.execPath, [generator, ...args], { encoding: 'utf8' });
  const markdown = readFileSync(join(root, 'docs', 'keys.md'), 'utf8');
  const man = readFileSync(join(root, 'docs', 'fsprog.1'), 'utf8');
  const begin = man.indexOf('.\\" BEGIN KEY CODES');
  const endMarker = '.\\" END KEY CODES\n';
  const end = man.indexOf(endMarker);

  it('is up to date with the table', () => {
    const result = run('--check');
    assert.equal(result.status, 0, result.stderr);
  });

  it('lists every key once in docs/keys.md and in the man page', () => {
    const rows = markdown.split('\n').filter((line) => /^\| `[0-9A-F]{2}` \|/.test(line));
    assert.deepEqual(rows.map((line) => line.slice(3, 5)), KEYS.map((k) => k.usage.toString(16).toUpperCase().padStart(2, '0')));
    assert.ok(begin > 0 && end > begin, 'the KEY CODES markers');
    const tags = man.slice(begin, end).split('\n').filter((line) => /^\.B [0-9A-F]{2}$/.test(line));
    assert.deepEqual(tags.map((line) => parseInt(line.slice(3), 16)).sort((a, b) => a - b), KEYS.map((k) => k.usage));
  });

  // The generator's work on copies in a scratch folder, from what it writes
  // for the repository's man page as it is now, fresh or not.
  const docs = join(work, 'docs');
  const read = (name) => readFileSync(join(docs, name), 'utf8');
  const fresh = () => {
    mkdirSync(docs, { recursive: true });
    writeFileSync(join(docs, 'fsprog.1'), man);
    writeFileSync(join(docs, 'keys.md'), '');
    assert.equal(run('--root', work).status, 0);
    return { man: read('fsprog.1'), markdown: read('keys.md') };
  };
  const outside = (page) => {
    const from = page.indexOf('.\\" BEGIN KEY CODES');
    const to = page.indexOf(endMarker) + endMarker.length;
    assert.ok(from > 0 && to > from, 'the KEY CODES markers');
    return [page.slice(0, from), page.slice(to)];
  };

  it('--check fails on a stale file, and a rewrite changes only the generated text', () => {
    const expected = fresh();
    assert.deepEqual(outside(expected.man), outside(man), 'the man page outside the section');
    writeFileSync(join(docs, 'fsprog.1'), expected.man.replace('\nLeft Shift\n', '\nLeft Shoft\n'));
    writeFileSync(join(docs, 'keys.md'), expected.markdown.replace('| Left Shift |', '| Left Shoft |'));
    assert.notEqual(read('fsprog.1'), expected.man);
    assert.notEqual(read('keys.md'), expected.markdown);
    let result = run('--check', '--root', work);
    assert.equal(result.status, 1);
    assert.match(result.stderr, /keys\.md is out of date/);
    assert.match(result.stderr, /fsprog\.1 is out of date/);

    assert.equal(run('--root', work).status, 0);
    assert.equal(read('fsprog.1'), expected.man);
    assert.equal(read('keys.md'), expected.markdown);
    result = run('--check', '--root', work);
    assert.equal(result.status, 0, result.stderr);
  });

  it('puts the section right before EXAMPLES in a man page that has none', () => {
    const expected = fresh();
    const [head, tail] = outside(expected.man);
    assert.ok(tail.startsWith('.SH EXAMPLES\n'));
    writeFileSync(join(docs, 'fsprog.1'), head + tail);
    assert.equal(run('--check', '--root', work).status, 1);
    assert.equal(run('--root', work).status, 0);
    assert.equal(read('fsprog.1'), expected.man);
  });

  it('renders without a groff warning', (t) => {
    const result = spawnSync('groff', ['-man', '-Tutf8', '-ww', '-z', join(root, 'docs', 'fsprog.1')], { encoding: 'utf8' });
    if (result.error) return missing(t, 'groff', 'apt-get install -y groff-base');
    assert.equal(result.status, 0);
    assert.equal(result.stderr, '');
  });
});
