// The pedals view's actions (web/page/actions.js) against the program
// itself, in Node: each fault an edit of the view once had, then random
// files and random sequences of every action the view offers, interleaved
// with typing, checked through the frames a load of the result sends (the
// module's own fsprog_frames, never the page's reading of the text).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import fc from 'fast-check';
import { LineKind, Mode } from '../../web/page/core.js';
import { DefinitionDocument, lineBytes } from '../../web/page/document.js';
import {
  StaleDescription, actOnCurrent, applyAction, resolve, shownOf,
} from '../../web/page/actions.js';
import { isEndStep, isPlayedStep, switchModels, switchWarnings } from '../../web/page/switches.js';
import { switchLines } from '../../web/page/writer.js';
import { History } from '../../web/page/history.js';
import { startCore } from './core_node.mjs';

const sourceDir = process.env.FSPROG_SOURCE_DIR;
const { describe: describeBytes, frames } = await startCore();

const bytesOf = (text) => Uint8Array.from(Buffer.from(text, 'latin1'));
const textOf = (bytes) => Buffer.from(bytes).toString('latin1');
const open = (content) => new DefinitionDocument('t.txt', typeof content === 'string' ? bytesOf(content) : content);
const describe = (doc) => ({ ...describeBytes(doc.toBytes()), revision: doc.revision });
const act = (doc, action, description = null) => actOnCurrent(action, doc, description, describe).outcome;
const example = readFileSync(join(sourceDir, 'examples/TolvarCode.txt'));
// Key records only: byte 1 is mode * 16 + switch for modes 1 to 4.
const keyFrames = (doc) => frames(doc.toBytes()).filter((frame) => {
  const byte1 = parseInt(frame.slice(3, 5), 16);
  return byte1 >= 0x10 && byte1 <= 0x4e;
});
const record = (mode, n, code, combination) => [0, mode * 16 + n, code, combination, 0, 0, 0, 0]
  .map((b) => b.toString(16).padStart(2, '0')).join(' ');
const model = (doc, n) => switchModels(describe(doc)).find((m) => m.switchNumber === n);
const assignmentRef = (doc, n, index) => {
  const info = model(doc, n).assignments[index];
  return { kind: 'assignment', switchNumber: n, index, shown: shownOf(info) };
};
const stepRef = (doc, n, macro, step) => {
  const info = model(doc, n).macros[macro][step];
  return { kind: 'step', switchNumber: n, macro, step, shown: shownOf(info) };
};

// ---- The faults, each as a user met it --------------------------------------------

test('a description of another revision is refused, and the page\'s path describes the text anew', () => {
  const doc = open(example);
  const old = describe(doc);
  doc.applyText('; my pedals\n' + doc.text());
  assert.throws(() => applyAction({ type: 'remove-switch', switchNumber: 2 }, old, doc), StaleDescription);
  // The view was drawn before the typing; the action names FS2 by meaning.
  const before = textOf(doc.toBytes());
  const outcome = act(doc, { type: 'remove-switch', switchNumber: 2 }, old);
  assert.equal(outcome.status, 'done');
  const after = textOf(doc.toBytes());
  assert.equal(after, before.replace('FS2 FRONT EDGE CODE=06 CTRL=1\nFS2 REAR EDGE CODE=19 CTRL=1\n', ''));
  assert.ok(after.includes('; FS2 types Ctrl+C when pressed and Ctrl+V when released.\n'));
});

test('an action on a line that changed since the view was drawn writes nothing', () => {
  const doc = open(example);
  const old = describe(doc);
  const ref = assignmentRef(doc, 1, 0);
  // FS1's line now holds another key: the view's "Ctrl" was meant for Left Shift.
  doc.applyText(doc.text().replace('FS1 KEY STATE CODE=E1', 'FS1 KEY STATE CODE=E5'));
  const before = textOf(doc.toBytes());
  const outcome = act(doc, { type: 'set-modifier', ref, bit: 1, on: true }, old);
  assert.equal(outcome.status, 'gone');
  assert.equal(textOf(doc.toBytes()), before);
  // And a line typed above it does not misplace a change by meaning.
  const doc2 = open(example);
  const old2 = describe(doc2);
  const ref2 = assignmentRef(doc2, 2, 0);
  doc2.applyText('; top\n' + doc2.text());
  assert.equal(act(doc2, { type: 'set-modifier', ref: ref2, bit: 2, on: true }, old2).status, 'done');
  assert.match(textOf(doc2.toBytes()), /; FS2 types Ctrl\+C when pressed and Ctrl\+V when released\.\nFS2 FRONT EDGE CODE=06 CTRL=1 SHIFT=1\n/);
});

test('a new step plays: it goes before the step that ends the macro', () => {
  const doc = open(example);
  const before = keyFrames(doc);
  act(doc, { type: 'add-step', switchNumber: 4, macro: 0, code: 0xfe, combination: 0 });
  assert.match(textOf(doc.toBytes()), /FS4 KEY MACRO CODE=28\nFS4 KEY MACRO CODE=WAIT_B\nFS4 KEY MACRO CODE=00/);
  const steps = model(doc, 4).macros[0];
  assert.equal(steps.filter(isPlayedStep).length, 5);
  assert.ok(isEndStep(steps[5]));
  const at = before.indexOf(record(Mode.Macro, 4, 0, 0));
  assert.deepEqual(keyFrames(doc), [...before.slice(0, at), record(Mode.Macro, 4, 0xfe, 0), ...before.slice(at)]);
  // A step asked for at a place goes there, but never after the end.
  act(doc, { type: 'add-step', switchNumber: 4, macro: 0, at: 1, code: 0x04, combination: 0 });
  act(doc, { type: 'add-step', switchNumber: 4, macro: 0, at: 99, code: 0x05, combination: 0 });
  const words = model(doc, 4).macros[0].map((info) => info.value);
  assert.deepEqual(words, [0x0b, 0x04, 0x0c, 0xfd, 0x28, 0xfe, 0x05, 0x00]);
});

test('the analysis\' end of a macro is the view\'s: a code 0 in another mode ends it, what follows is not played', () => {
  const doc = open('PID=3102\nFS1 KEY MACRO CODE=04\nFS1 KEY STATE CODE=0\nFS1 KEY MACRO CODE=05\n');
  const m = model(doc, 1);
  assert.equal(m.assignments.length, 0);
  assert.deepEqual(m.macros[0].map((info) => [info.line, isEndStep(info), isPlayedStep(info)]),
    [[2, false, true], [3, true, false], [4, false, false]]);
  // "Move before the end" makes it play.
  act(doc, { type: 'move-step', ref: stepRef(doc, 1, 0, 2), to: 1 });
  assert.equal(textOf(doc.toBytes()), 'PID=3102\nFS1 KEY MACRO CODE=04\nFS1 KEY MACRO CODE=05\nFS1 KEY STATE CODE=0\n');
  assert.deepEqual(model(doc, 1).macros[0].map(isPlayedStep), [true, true, false]);
});

test('a switch set to Macro plays its key as step 1; a switch added writes only the lines chosen', () => {
  const doc = open('PID=3102\nFS2 FRONT EDGE CODE=06 CTRL=1\n');
  act(doc, { type: 'set-mode', ref: assignmentRef(doc, 2, 0), mode: Mode.Macro });
  assert.equal(textOf(doc.toBytes()), 'PID=3102\nFS2 KEY MACRO CODE=06 CTRL=1\n');
  assert.ok(isPlayedStep(model(doc, 2).macros[0][0]));
  // A new switch: nothing is written until its first key, then one line.
  const fresh = open('PID=3102\n');
  const outcome = act(fresh, { type: 'set-mode', ref: { kind: 'assignment', switchNumber: 4, index: 0, create: true }, mode: Mode.Macro });
  assert.equal(outcome.status, 'unchanged');
  assert.deepEqual(outcome.pending, { switchNumber: 4, macro: true });
  for (const code of [0x0b, 0x0c, 0xfd, 0x28]) act(fresh, { type: 'add-step', switchNumber: 4, macro: 0, code, combination: code === 0x0b ? 2 : 0 });
  act(fresh, { type: 'set-key', ref: { kind: 'assignment', switchNumber: 1, index: 0, create: true, mode: Mode.KeyState }, code: 0xe1, combination: 0 });
  assert.equal(textOf(fresh.toBytes()), 'PID=3102\nFS4 KEY MACRO CODE=0B SHIFT=1\nFS4 KEY MACRO CODE=0C\n' +
    'FS4 KEY MACRO CODE=WAIT_A\nFS4 KEY MACRO CODE=28\nFS1 KEY STATE CODE=E1\n');
  // An assignment of "nothing" set to Macro leaves no line that would end the macro first.
  const nothing = open('PID=3102\nFS3 KEY STATE CODE=00 ; nothing yet\n');
  const turned = act(nothing, { type: 'set-mode', ref: assignmentRef(nothing, 3, 0), mode: Mode.Macro });
  assert.equal(textOf(nothing.toBytes()), 'PID=3102\n');
  assert.deepEqual(turned.pending, { switchNumber: 3, macro: true });
});

test('a byte-order mark stays the first bytes, and a line added at the top is read', () => {
  const cases = [
    // The first line keeps the mark, and what it meant: here nothing.
    ['\xef\xbb\xbfFS1 KEY STATE CODE=E1\n', '\xef\xbb\xbfFS1 KEY STATE CODE=E1\nPID=3102\n'],
    ['\xef\xbb\xbf\nFS1 KEY STATE CODE=E1\n', '\xef\xbb\xbf\nPID=3102\nFS1 KEY STATE CODE=E1\n'],
    ['\xef\xbb\xbf', '\xef\xbb\xbf\nPID=3102'],
  ];
  for (const [file, expected] of cases) {
    const doc = open(file);
    assert.equal(act(doc, { type: 'set-model', productId: 0x3102 }).status, 'done');
    assert.equal(textOf(doc.toBytes()), expected, JSON.stringify(file));
    assert.equal(describe(doc).productId, 0x3102);
    // Choosing it again changes nothing more.
    act(doc, { type: 'set-model', productId: 0x3102 });
    assert.equal(textOf(doc.toBytes()), expected);
  }
  const flags = open('\xef\xbb\xbf');
  act(flags, { type: 'set-flag', flag: 'nosave', on: true });
  assert.equal(describe(flags).saveSettings, false);
});

test('a rewrite keeps every byte after the definition, seen by the program or not', () => {
  const long = `FS1 KEY STATE CODE=E1${' '.repeat(240)}; past column 255`;
  const cases = [
    ['after a NUL', 'FS1 KEY STATE CODE=E1\x00 ; after a NUL'],
    ['a ";" past column 255', long],
    ['bytes that are not UTF-8', 'FS1 KEY STATE CODE=E1 ; Fu\xdf\xff'],
    ['a comment right after the definition', 'FS1 KEY STATE CODE=E1;x'],
  ];
  for (const [what, line] of cases) {
    const doc = open(`PID=3102\n${line}\n`);
    const outcome = act(doc, { type: 'set-key', ref: assignmentRef(doc, 1, 0), code: 0xe5, combination: 0 });
    if (line === long) {
      // A longer line would push its ";" further out: refused, nothing written.
      assert.equal(outcome.status, 'done', what);
    }
    const after = textOf(doc.toBytes()).split('\n')[1];
    const kept = line.slice(Math.min(...[line.indexOf(';'), line.indexOf('\x00')].filter((i) => i >= 0)));
    assert.ok(after.startsWith('FS1 KEY STATE CODE=E5'), what);
    assert.ok(after.endsWith(kept), `${what}: ${JSON.stringify(after)}`);
    assert.deepEqual(keyFrames(doc), [record(Mode.KeyState, 1, 0xe5, 0)], what);
  }
});

test('a change that would make a line longer than 255 characters is refused before it is written', () => {
  const line = `FS1 KEY STATE CODE=E1 ;${'x'.repeat(255 - 23)}`;
  assert.equal(line.length, 255);
  const doc = open(`PID=3102\n${line}\n`);
  const before = textOf(doc.toBytes());
  const outcome = act(doc, { type: 'set-modifier', ref: assignmentRef(doc, 1, 0), bit: 1, on: true });
  assert.equal(outcome.status, 'refused');
  assert.match(outcome.message, /line 2 would be 262 characters long/);
  assert.equal(textOf(doc.toBytes()), before);
});

test('focus targets name controls that stay: moved steps, removed steps, the last step', () => {
  const doc = open(example);
  const moved = act(doc, { type: 'move-step', ref: stepRef(doc, 4, 0, 1), to: 0 });
  assert.deepEqual(moved.focus.slice(0, 2), [
    { switchNumber: 4, macro: 0, step: 0, control: 'up' }, { switchNumber: 4, macro: 0, step: 0, control: 'down' }]);
  const removed = act(doc, { type: 'remove-step', ref: stepRef(doc, 4, 0, 3) });
  assert.deepEqual(removed.focus[0], { switchNumber: 4, macro: 0, step: 3, control: 'remove' });
  const kept = act(doc, { type: 'remove-switch', switchNumber: 4 });
  assert.deepEqual(kept.focus[0], { control: 'add-switch' });
});

test('"Keep … only" names its warning by what it is, and removes the earlier definition', () => {
  const doc = open('PID=3102\nFS1 KEY STATE CODE=E1\n; typed later\nFS1 KEY STATE CODE=E5\n');
  const [warning] = switchWarnings(model(doc, 1), 0x3102);
  assert.equal(warning.id, 'repeat:1');
  const old = describe(doc);
  doc.applyText('; above\n' + doc.text());
  act(doc, { type: 'fix-warning', switchNumber: 1, id: warning.id }, old);
  assert.equal(textOf(doc.toBytes()), '; above\nPID=3102\n; typed later\nFS1 KEY STATE CODE=E5\n');
});

// ---- Random files, random sequences of the view's actions -------------------------------

const kCodes = [0x00, 0x04, 0x0b, 0x1e, 0x28, 0x2c, 0x68, 0xe1, 0xf1, 0xf2, 0xfd, 0xfe];
const lineArb = fc.oneof(
  fc.record({ n: fc.integer({ min: 0, max: 14 }), mode: fc.integer({ min: 1, max: 4 }),
    code: fc.constantFrom(...kCodes), combination: fc.integer({ min: 0, max: 15 }),
    lower: fc.boolean(), comment: fc.constantFrom('', ' ; FS2 too', ';x', '\t; tab') })
    .map(({ n, mode, code, combination, lower, comment }) => {
      const words = ['', 'KEY STATE', 'FRONT EDGE', 'REAR EDGE', 'KEY MACRO'][mode];
      let text = `${n <= 8 ? 'FS' : 'AUX'}${n} ${words} CODE=${code.toString(16).padStart(2, '0')}`;
      for (const [bit, field] of [[1, 'CTRL'], [2, 'SHIFT'], [4, 'ALT'], [8, 'START']]) if (combination & bit) text += ` ${field}=1`;
      return (lower ? text.toLowerCase() : text) + comment;
    }),
  fc.constantFrom('PID=3102', 'PID=3103', 'PID=3101', 'NOSAVE', 'DEFAULT_TBL', '; FS1 KEY STATE CODE=04', '',
    'FS4 KEY MACRO CODE=04\x00; after NUL', 'FS2 FRONT EDGE CODE=06 ; caf\xe9\xff', 'FS1 KEY STATE', 'junk line'),
  fc.integer({ min: 250, max: 300 }).map((length) => `FS3 KEY STATE CODE=04 ;${'c'.repeat(length - 23)}`),
);
const goldenFiles = readdirSync(join(sourceDir, 'tests/cases')).filter((name) => name.endsWith('.txt'))
  .map((name) => readFileSync(join(sourceDir, 'tests/cases', name)));
const fileArb = fc.oneof(
  fc.constantFrom(example, ...goldenFiles).map((bytes) => Uint8Array.from(bytes)),
  fc.record({ lines: fc.array(lineArb, { maxLength: 14 }), bom: fc.boolean(), crlf: fc.boolean(), final: fc.boolean() })
    .map(({ lines, bom, crlf, final }) => bytesOf((bom ? '\xef\xbb\xbf' : '') +
      lines.join(crlf ? '\r\n' : '\n') + (final && lines.length > 0 ? (crlf ? '\r\n' : '\n') : ''))),
);

/**
 * Every action the view offers on a description, with the lines each
 * concerns and what it should leave: the property test's menu.
 */
function offered(description, code, combination) {
  const actions = [];
  const models = switchModels(description);
  for (const m of models) {
    const n = m.switchNumber;
    actions.push({ type: 'remove-switch', switchNumber: n });
    m.assignments.forEach((info, index) => {
      const ref = { kind: 'assignment', switchNumber: n, index, shown: shownOf(info) };
      for (const mode of [1, 2, 3, 4]) if (mode !== info.mode) actions.push({ type: 'set-mode', ref, mode });
      for (const bit of [1, 2, 4, 8]) actions.push({ type: 'set-modifier', ref, bit, on: (info.combination & bit) === 0 });
      actions.push({ type: 'set-key', ref, code, combination }, { type: 'remove-assignment', ref });
    });
    m.macros.forEach((steps, macro) => {
      const end = steps.findIndex(isEndStep);
      const lastPlayed = (end >= 0 ? end : steps.length) - 1;
      steps.forEach((info, step) => {
        const ref = { kind: 'step', switchNumber: n, macro, step, shown: shownOf(info) };
        actions.push({ type: 'remove-step', ref });
        if (isEndStep(info)) return;
        actions.push({ type: 'set-key', ref, code, combination });
        actions.push({ type: 'set-modifier', ref, bit: 1 << (code % 4), on: true });
        if (isPlayedStep(info)) {
          if (step > 0) actions.push({ type: 'move-step', ref, to: step - 1 });
          if (step < lastPlayed) actions.push({ type: 'move-step', ref, to: step + 1 });
        } else {
          actions.push({ type: 'move-step', ref, to: end });
        }
      });
      actions.push({ type: 'add-step', switchNumber: n, macro, code: code || 0x04, combination });
      actions.push({ type: 'add-step', switchNumber: n, macro, at: code % (steps.length + 1), code: 0xfd, combination: 0 });
      actions.push({ type: 'remove-macro', switchNumber: n, macro, shown: steps.map(shownOf) });
    });
    for (const warning of switchWarnings(m, description.productId)) {
      if (warning.remove.length > 0) actions.push({ type: 'fix-warning', switchNumber: n, id: warning.id });
    }
  }
  const free = [...Array(15).keys()].filter((n) => !models.some((m) => m.switchNumber === n));
  if (free.length > 0) {
    const n = free[code % free.length];
    actions.push({ type: 'set-key', ref: { kind: 'assignment', switchNumber: n, index: 0, create: true, mode: 1 + (code % 3) },
      code: code || 0x04, combination });
    actions.push({ type: 'add-step', switchNumber: n, macro: 0, code: code || 0x04, combination });
  }
  for (const productId of [null, 0x3101, 0x3102, 0x3103]) actions.push({ type: 'set-model', productId });
  for (const flag of ['nosave', 'default-tbl']) for (const on of [true, false]) actions.push({ type: 'set-flag', flag, on });
  return actions;
}

// The lines' contents; whether the last line ends the file with a line end
// or not is left aside (removing the last line leaves the one before it
// ended, and a last line that ends in a lone CR reads as ending in CRLF once
// a line follows it).
const contents = (doc) => {
  const lines = doc.lines.map((line) => Buffer.from(lineBytes(line)).toString('latin1').replace(/\r$/, ''));
  if (lines[lines.length - 1] === '') lines.pop();
  return lines;
};

/** The 0-based indices of lines in `before` that an action may change, and how. */
function concerned(action, description) {
  const models = switchModels(description);
  const m = models.find((x) => x.switchNumber === action.switchNumber || (action.ref && x.switchNumber === action.ref.switchNumber));
  switch (action.type) {
    case 'remove-switch': return { removed: switchLines(description, action.switchNumber) };
    case 'remove-assignment': case 'remove-step': return { removed: [resolve(description, action.ref).line] };
    case 'remove-macro': return { removed: m.macros[action.macro].map((s) => s.line) };
    case 'fix-warning': return { removed: switchWarnings(m, description.productId).find((w) => w.id === action.id).remove };
    case 'set-key': case 'set-modifier':
      return action.ref.create ? { inserted: true } : { rewritten: resolve(description, action.ref).line };
    case 'set-mode': {
      const info = resolve(description, action.ref);
      return action.mode === Mode.Macro && (info.value & 0xff) === 0 ? { removed: [info.line] } : { rewritten: info.line };
    }
    case 'add-step': return { inserted: true };
    case 'move-step': return { moved: true };
    default: return { header: true };
  }
}

/** Checks what a done action did to the lines and to the frames a load sends. */
function checkDone(action, description, beforeDoc, afterDoc, beforeFrames) {
  const before = contents(beforeDoc);
  const after = contents(afterDoc);
  const what = concerned(action, description);
  const afterFrames = keyFrames(afterDoc);
  const keyLines = description.lines.filter((info) => info.kind === LineKind.Key).map((info) => info.line);
  if (what.removed) {
    const gone = new Set(what.removed);
    assert.deepEqual(after, before.filter((_, i) => !gone.has(i + 1)), 'only the removed lines go');
    assert.deepEqual(afterFrames, beforeFrames.filter((_, k) => !gone.has(keyLines[k])), 'their frames go, no other');
    if (action.type === 'remove-switch') {
      assert.ok(!afterFrames.some((f) => (parseInt(f.slice(3, 5), 16) & 15) === action.switchNumber));
    }
  } else if (what.rewritten) {
    assert.equal(after.length, before.length);
    before.forEach((line, i) => { if (i + 1 !== what.rewritten) assert.equal(after[i], line, `line ${i + 1} untouched`); });
    const k = keyLines.indexOf(what.rewritten);
    const info = description.lines.find((x) => x.line === what.rewritten);
    const mode = action.type === 'set-mode' ? action.mode : info.mode;
    const code = action.type === 'set-key' ? action.code : info.value & 0xff;
    const combination = action.type === 'set-key' ? action.combination
      : action.type === 'set-modifier' ? (action.on ? info.combination | action.bit : info.combination & ~action.bit)
        : info.combination;
    assert.deepEqual(afterFrames, beforeFrames.map((f, j) => (j === k ? record(mode, info.switchNumber, code, combination) : f)),
      'exactly the frame asked for');
  } else if (what.inserted) {
    let p = 0;
    while (p < before.length && before[p] === after[p]) ++p;
    let s = 0;
    while (s < before.length - p && before[before.length - 1 - s] === after[after.length - 1 - s]) ++s;
    assert.equal(p + s, before.length, 'nothing but an insertion');
    const added = after.slice(p, after.length - s).filter((line) => line !== '');
    assert.equal(added.length, 1, 'one line added');
    assert.equal(afterFrames.length, beforeFrames.length + 1, 'one frame more');
    if (action.type === 'add-step') {
      const mm = switchModels(describe(afterDoc)).find((x) => x.switchNumber === action.switchNumber);
      const beforeModel = switchModels(description).find((x) => x.switchNumber === action.switchNumber);
      const playedBefore = beforeModel && beforeModel.macros[action.macro] ? beforeModel.macros[action.macro].filter(isPlayedStep).length : 0;
      assert.equal(mm.macros[action.macro].filter(isPlayedStep).length, playedBefore + 1, 'the macro plays one step more');
    }
  } else if (what.moved) {
    assert.deepEqual([...after].sort(), [...before].sort(), 'the same lines');
    assert.deepEqual([...afterFrames].sort(), [...beforeFrames].sort(), 'the same frames');
  } else {
    // Settings: the switches' frames stay as they were.
    assert.deepEqual(afterFrames, beforeFrames, 'the switches send what they sent');
    const d = describe(afterDoc);
    if (action.type === 'set-model' && action.productId !== null) assert.equal(d.productId, action.productId);
    if (action.type === 'set-flag') {
      const kind = action.flag === 'nosave' ? LineKind.NoSave : LineKind.DefaultTable;
      assert.equal(d.lines.some((info) => info.kind === kind), action.on);
    }
  }
}

const stepArb = fc.oneof(
  fc.record({ kind: fc.constant('act'), pick: fc.nat(), code: fc.constantFrom(...kCodes), combination: fc.integer({ min: 0, max: 15 }) }),
  // The view acts on what it drew before the user typed (inside the debounce).
  fc.record({ kind: fc.constant('type-then-act'), pick: fc.nat(), at: fc.nat(), text: fc.constantFrom('; note', '', 'FS5 KEY STATE CODE=04', 'PID=3103') }),
  fc.record({ kind: fc.constant('type'), at: fc.nat(), text: fc.constantFrom('; note', 'fs6 front edge code=1e', 'X') }),
);

test('random files and random sequences of the view\'s actions change exactly what each action means', () => {
  let runs = 0;
  let done = 0;
  fc.assert(fc.property(fileArb, fc.array(stepArb, { minLength: 1, maxLength: 12 }), (file, steps) => {
    ++runs;
    const doc = open(file);
    // Every change goes into the history, as the page records it.
    const history = new History(doc.snapshot());
    const typeLine = (at, text) => {
      const lines = doc.text().split('\n');
      lines.splice(at % (lines.length + 1), 0, text);
      if (doc.applyText(lines.join('\n'))) history.record(doc.snapshot(), { label: 'Typing' });
    };
    let description = describe(doc);
    for (const step of steps) {
      if (step.kind === 'type') {
        typeLine(step.at, step.text);
        continue;
      }
      const menu = offered(description, step.code ?? 0x1e, step.combination ?? 0);
      const action = menu[step.pick % menu.length];
      if (step.kind === 'type-then-act') typeLine(step.at, step.text);
      const current = description.revision === doc.revision ? description : describe(doc);
      const beforeDoc = open(doc.toBytes());
      const beforeFrames = keyFrames(doc);
      const outcome = applyAction(action, current, doc);
      if (outcome.status === 'done') {
        ++done;
        history.record(doc.snapshot(), { label: outcome.message });
        try {
          // Both read from their bytes, as a file opened anew would be.
          checkDone(action, current, beforeDoc, open(doc.toBytes()), beforeFrames);
        } catch (error) {
          console.error(`action: ${JSON.stringify(action)}\nbefore: ${JSON.stringify(textOf(beforeDoc.toBytes()))}` +
            `\nafter: ${JSON.stringify(textOf(doc.toBytes()))}`);
          throw error;
        }
      } else {
        assert.deepEqual(doc.toBytes(), beforeDoc.toBytes(), `${outcome.status}: nothing written`);
      }
      description = describe(doc);
      // Lines and their ends stay whole: every line but the last ends.
      doc.lines.forEach((line, i) => assert.equal(line.end.length > 0, i + 1 < doc.lines.length));
    }
    // Undo back to the start gives the file's bytes exactly.
    for (let step = history.undo(); step; step = history.undo()) doc.restore(step.state);
    assert.deepEqual(Buffer.from(doc.toBytes()), Buffer.from(file), 'undone to the original bytes');
  }), { numRuns: Number(process.env.FSPROG_PROPERTY_RUNS || 2000), seed: process.env.FSPROG_PROPERTY_SEED ? Number(process.env.FSPROG_PROPERTY_SEED) : undefined });
  console.log(`${runs} sequences, ${done} actions done`);
});
