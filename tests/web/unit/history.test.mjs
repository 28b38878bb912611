// Undo and Redo: typing grouped as editors group it, the bounds, the
// selection given back, and random sequences of the document's changes
// undone and redone to the exact bytes.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { DefinitionDocument } from '../../../web/page/document.js';
import { History } from '../../../web/page/history.js';

const bytes = (text) => Uint8Array.from(Buffer.from(text, 'latin1'));
const latin1 = (array) => Buffer.from(array).toString('latin1');
const at = (n) => ({ start: n, end: n });

// Types `text` into a history of strings, one character a change, from the
// caret at `from`, `gap` milliseconds apart, starting at `time`.
function type(history, state, text, { from = state.length, time = 0, gap = 100 } = {}) {
  let current = state;
  [...text].forEach((character, i) => {
    const caret = from + i;
    current = current.slice(0, caret) + character + current.slice(caret);
    history.record(current, {
      label: 'Typing', typing: 'insert', lineEnd: character === '\n',
      before: at(caret), after: at(caret + 1), time: time + i * gap,
    });
  });
  return current;
}

// All the states undo goes through, from the current one back.
function undoAll(history, current) {
  const states = [current];
  for (let step = history.undo(); step; step = history.undo()) states.push(step.state);
  return states;
}

test('typing: one group while it goes on; a pause, a caret moved elsewhere, another kind or a line end start another', () => {
  const cases = [
    { what: 'characters in a row', run: (h) => type(h, '', 'abc'), states: ['abc', ''] },
    { what: 'a pause of a second', run: (h) => type(h, type(h, '', 'ab'), 'cd', { time: 1200 }), states: ['abcd', 'ab', ''] },
    {
      what: 'a caret moved elsewhere',
      run: (h) => type(h, type(h, '', 'abc'), 'X', { from: 0, time: 300 }),
      states: ['Xabc', 'abc', ''],
    },
    {
      what: 'deleting after typing',
      run: (h) => {
        const typed = type(h, '', 'abc');
        h.record('ab', { label: 'Deletion', typing: 'delete', before: at(3), after: at(2), time: 350 });
        h.record('a', { label: 'Deletion', typing: 'delete', before: at(2), after: at(1), time: 400 });
        return typed.slice(0, 1);
      },
      states: ['a', 'abc', ''],
    },
    { what: 'a line end ends its group', run: (h) => type(h, '', 'ab\ncd'), states: ['ab\ncd', 'ab\n', ''] },
    {
      what: 'a paste is a change of its own, and typing after it starts anew',
      run: (h) => {
        type(h, '', 'ab');
        h.record('abPASTE', { label: 'Paste', before: at(2), after: at(7), time: 300 });
        return type(h, 'abPASTE', 'c', { time: 350 });
      },
      states: ['abPASTEc', 'abPASTE', 'ab', ''],
    },
  ];
  for (const c of cases) {
    const history = new History('');
    const final = c.run(history);
    assert.deepEqual(undoAll(history, final), c.states, c.what);
  }
});

test('undo and redo: the states, the labels and the selection to restore', () => {
  const history = new History('start');
  assert.equal(history.undo(), null);
  assert.equal(history.undoLabel, '');
  history.record('FS2 gone', { label: 'FS2 removed', before: at(4), after: at(0), time: 0 });
  const typed = type(history, 'FS2 gone', 'xy', { from: 3, time: 10 });
  assert.equal(typed, 'FS2xy gone');
  assert.equal(history.undoLabel, 'Typing');
  // The selection before the group's first character; after its last.
  assert.deepEqual(history.undo(), { state: 'FS2 gone', selection: at(3), label: 'Typing' });
  assert.deepEqual(history.undo(), { state: 'start', selection: at(4), label: 'FS2 removed' });
  assert.equal(history.undo(), null);
  assert.equal(history.redoLabel, 'FS2 removed');
  assert.deepEqual(history.redo(), { state: 'FS2 gone', selection: at(0), label: 'FS2 removed' });
  assert.deepEqual(history.redo(), { state: 'FS2xy gone', selection: at(5), label: 'Typing' });
  assert.equal(history.redo(), null);
  // Typing right after an undo starts a group of its own, and what could
  // be redone is gone.
  history.undo();
  type(history, 'FS2 gone', 'z', { from: 3, time: 20 });
  assert.equal(history.redoLabel, '');
  assert.deepEqual(undoAll(history, 'FS2z gone'), ['FS2z gone', 'FS2 gone', 'start']);
  // After reset only the new state is left.
  history.reset('other');
  assert.equal(history.undo(), null);
  assert.equal(history.redo(), null);
});

test('bounds: the oldest changes go first, by count and by size, and the current state stays', () => {
  const counted = new History('0', { limit: 3 });
  for (const state of ['1', '2', '3', '4', '5']) counted.record(state, { label: `to ${state}` });
  assert.deepEqual(undoAll(counted, '5'), ['5', '4', '3', '2']);

  // Sizes: each state's length; at most 10 together.
  const sized = new History('aa', { sizeOf: (s) => s.length, sizeLimit: 10 });
  for (const state of ['bbb', 'cccc', 'ddd']) sized.record(state, { label: state });
  assert.deepEqual(undoAll(sized, 'ddd'), ['ddd', 'cccc', 'bbb']);
  sized.record('e'.repeat(25), { label: 'large' });  // larger than the limit alone: kept
  assert.deepEqual(undoAll(sized, 'e'.repeat(25)), ['e'.repeat(25)]);
  // Typing that grows a state within its group counts its new size.
  const grown = new History('', { sizeOf: (s) => s.length, sizeLimit: 4 });
  grown.record('ab', { label: 'Paste' });
  type(grown, 'ab', 'cde');
  assert.deepEqual(undoAll(grown, 'abcde'), ['abcde']);
});

// ---- Random sequences on the real document ----------------------------------------

// A small seeded generator (mulberry32), so that a failing seed replays.
function random(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

// Pieces of lines with what the editor cannot show: NUL, a lone CR, bytes
// that are not UTF-8, UTF-8 itself, a control picture held as such.
const kPieces = ['FS1 KEY STATE CODE=04', 'PID=3102', '; c', '\x00', '\r', '\xff', '\xc3\xa4', '\xe2\x90\x80', 'A', ''];
const kEnds = ['\n', '\r\n'];

function randomFile(next) {
  const pick = (list) => list[Math.floor(next() * list.length)];
  let file = next() < 0.5 ? '\xef\xbb\xbf' : '';
  const lines = Math.floor(next() * 6);
  for (let i = 0; i < lines; ++i) file += pick(kPieces) + pick(kPieces) + pick(kEnds);
  if (next() < 0.5) file += pick(kPieces);
  return file;
}

// One random change to the document, recorded as the page records it.
function randomChange(next, doc, history, clock) {
  const pick = (list) => list[Math.floor(next() * list.length)];
  const kind = pick(['type', 'type', 'type', 'delete', 'text', 'splice', 'swap', 'removeHidden']);
  const text = doc.text();
  const position = Math.floor(next() * (text.length + 1));
  clock.now += Math.floor(next() * 1300);
  if (kind === 'type' || kind === 'delete') {
    // Typing continues at the caret mostly, as a person types.
    const caret = next() < 0.7 && clock.caret <= text.length ? clock.caret : position;
    if (kind === 'type') {
      const character = pick(['a', ' ', '\n', '\u2400', '\udcff', '\u00e4']);
      doc.applyText(text.slice(0, caret) + character + text.slice(caret));
      clock.caret = caret + 1;
      history.record(doc.snapshot(), {
        label: 'Typing', typing: 'insert', lineEnd: character === '\n', before: at(caret), after: at(caret + 1), time: clock.now,
      });
    } else if (caret > 0) {
      doc.applyText(text.slice(0, caret - 1) + text.slice(caret));
      clock.caret = caret - 1;
      history.record(doc.snapshot(), {
        label: 'Deletion', typing: 'delete', before: at(caret), after: at(caret - 1), time: clock.now,
      });
    }
  } else if (kind === 'text') {
    const end = position + Math.floor(next() * 10);
    if (doc.applyText(text.slice(0, position) + pick(['', 'X\nY', '\n']) + text.slice(end))) {
      history.record(doc.snapshot(), { label: 'Paste', time: clock.now });
    }
  } else if (kind === 'splice') {
    const index = Math.floor(next() * (doc.lines.length + 1));
    const count = Math.floor(next() * 3);
    const contents = Array.from({ length: Math.floor(next() * 3) }, () => bytes(pick(kPieces) + pick(kPieces)));
    doc.splice(index, count, contents);
    history.record(doc.snapshot(), { label: 'Lines changed', time: clock.now });
  } else if (kind === 'swap' && doc.lines.length >= 2) {
    doc.swap(Math.floor(next() * doc.lines.length), Math.floor(next() * doc.lines.length));
    history.record(doc.snapshot(), { label: 'Step moved', time: clock.now });
  } else if (kind === 'removeHidden') {
    doc.removeHiddenBytes();
    history.record(doc.snapshot(), { label: 'Hidden bytes removed', time: clock.now });
  }
}

test('random sequences of changes, undos and redos: undo all gives the opened bytes, redo all the last', () => {
  const base = Number(process.env.FSPROG_HISTORY_SEED || Date.now() % 1000000);
  for (let run = 0; run < 300; ++run) {
    const seed = base + run;
    const next = random(seed);
    const original = randomFile(next);
    const doc = new DefinitionDocument('f.txt', bytes(original));
    const history = new History(doc.snapshot());
    const clock = { now: 0, caret: 0 };
    let latest = original;
    const steps = 5 + Math.floor(next() * 40);
    for (let i = 0; i < steps; ++i) {
      const roll = next();
      const step = roll < 0.08 ? history.undo() : roll < 0.12 ? history.redo() : null;
      if (step) {
        doc.restore(step.state);
      } else if (roll >= 0.12) {
        const before = doc.revision;
        randomChange(next, doc, history, clock);
        if (doc.revision !== before) latest = latin1(doc.toBytes());
      }
    }
    const replay = `seed ${seed} (FSPROG_HISTORY_SEED=${seed} replays it first)`;
    for (let step = history.undo(); step; step = history.undo()) doc.restore(step.state);
    assert.equal(latin1(doc.toBytes()), original, `undo all, ${replay}`);
    for (let step = history.redo(); step; step = history.redo()) doc.restore(step.state);
    assert.equal(latin1(doc.toBytes()), latest, `redo all, ${replay}`);
  }
});
