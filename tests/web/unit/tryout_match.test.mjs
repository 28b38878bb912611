// The panel's reading of key and mouse events and its matching against the
// file (web/page/tryout_match.js), on descriptions shaped as the program
// gives them. Pure: no browser. Run from the repository root:
//   node --test tests/web/unit/tryout_match.test.mjs
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { LineKind, Mode } from '../../../web/page/core.js';
import {
  ArrivalReader, definitionsOf, kHeldMs, kPauseMs, kSequenceEndMs, keptKeys, matchSequence,
} from '../../../web/page/tryout_match.js';

// A description with key lines only: [switch, mode, CODE value, combination].
function description(lines) {
  const steps = new Map();
  return {
    lines: lines.map(([switchNumber, mode, value, combination = 0], i) => {
      const step = mode === Mode.Macro ? (steps.get(switchNumber) || 0) + 1 : 0;
      steps.set(switchNumber, step);
      return {
        line: i + 1, kind: LineKind.Key, problem: 0, value, switchNumber, mode, combination,
        mouseWord: value >= 0xf1 && value <= 0xf4, refused: false, repeated: false, overLong: false,
        noMacros: false, macroStep: step, commentAt: -1,
      };
    }),
    whole: true, productId: 0x3102, vendorId: 0x2c7e, saveSettings: true, defaultTable: false,
    keysDefined: true, lookupVendorId: 0x2c7e, lookupProductId: 0x3102, sends: true,
  };
}

const { KeyState, FrontEdge, RearEdge, Macro } = Mode;
// examples/TolvarCode.txt, as the program describes it.
const kExample = description([
  [1, KeyState, 0xe1],
  [2, FrontEdge, 0x06, 0x01],
  [2, RearEdge, 0x19, 0x01],
  [3, KeyState, 0xf1],
  [4, Macro, 0x0b, 0x02], [4, Macro, 0x0c], [4, Macro, 0xfd], [4, Macro, 0x28], [4, Macro, 0x00],
  [0, KeyState, 0x29],
  [9, FrontEdge, 0xf2],
  [10, KeyState, 0x2c, 0x04],
]);

const kModifierCodes = { Ctrl: 'ControlLeft', Shift: 'ShiftLeft', Alt: 'AltLeft', Meta: 'MetaLeft' };
const flags = (held) => ({ ctrlKey: held.includes('Ctrl'), shiftKey: held.includes('Shift'),
  altKey: held.includes('Alt'), metaKey: held.includes('Meta') });

// A key pressed at `t` with modifiers held around it, down for `ms`, as
// the foot switch sends it; returns the time the last key came up.
function press(reader, t, code, held = [], ms = 30) {
  const words = [];
  const down = [];
  for (const m of held) {
    down.push(m);
    words.push(reader.keyDown({ code: kModifierCodes[m], ...flags(down) }, t));
  }
  words.push(reader.keyDown({ code, ...flags(held) }, t + 1));
  words.push(reader.keyUp({ code }, t + 1 + ms));
  for (const m of [...held].reverse()) {
    down.pop();
    words.push(reader.keyUp({ code: kModifierCodes[m], ...flags(down) }, t + 2 + ms));
  }
  return { end: t + 2 + ms, words };
}

function click(reader, t, button, ms = 30) {
  reader.buttonDown({ button, ...flags([]) }, t);
  reader.buttonUp({ button }, t + ms);
  return t + ms;
}

const texts = (reader, of = kExample) =>
  matchSequence(reader.flush(), definitionsOf(of)).map((arrival) => arrival.text);

describe('one key or button, matched against the example', () => {
  const cases = [
    // [what, play it, the sentence]
    ['a modifier held alone (FS1)', (r) => press(r, 0, 'ShiftLeft', [], 1400),
      'Left Shift held 1.4 s: FS1 while held.'],
    ['a Key State switch tapped briefly', (r) => press(r, 0, 'ShiftLeft', [], 60),
      'Left Shift, pressed and let go: FS1 while held.'],
    ['Ctrl+C (FS2 front edge)', (r) => press(r, 0, 'KeyC', ['Ctrl']),
      'Ctrl+C, pressed and let go: FS2 when pressed.'],
    ['Ctrl+V (FS2 rear edge)', (r) => press(r, 0, 'KeyV', ['Ctrl']),
      'Ctrl+V, pressed and let go: FS2 when released.'],
    ['Alt+Space (AUX10)', (r) => press(r, 0, 'Space', ['Alt'], 500),
      'Alt+Space held 0.5 s: AUX10 while held.'],
    ['the left button held (FS3)', (r) => click(r, 0, 0, 800),
      'Left Mouse Button held 0.8 s: FS3 while held.'],
    ['the right button (AUX9)', (r) => click(r, 0, 2),
      'Right Mouse Button, pressed and let go: AUX9 when pressed.'],
    ['the middle button, sent by no switch', (r) => click(r, 0, 1),
      'Middle Mouse Button, pressed and let go: no switch in this file sends this.'],
    ['Shift+Z, sent by no switch', (r) => press(r, 0, 'KeyZ', ['Shift']),
      'Shift+Z, pressed and let go: no switch in this file sends this.'],
    ['C without the Ctrl of FS2 is another key', (r) => press(r, 0, 'KeyC'),
      'C, pressed and let go: no switch in this file sends this.'],
    ['an edge key held long is no edge switch\'s', (r) => press(r, 0, 'KeyC', ['Ctrl'], 1200),
      'Ctrl+C held 1.2 s: no switch in this file holds this down; FS2 when pressed sends it pressed and let go.'],
  ];
  for (const [what, play, expected] of cases) {
    it(what, () => {
      const reader = new ArrivalReader();
      play(reader);
      assert.deepEqual(texts(reader), [expected]);
    });
  }

  it('holds at kHeldMs exactly, and not a millisecond before', () => {
    const reader = new ArrivalReader();
    reader.keyDown({ code: 'KeyC', ...flags(['Ctrl']) }, 0);
    reader.keyUp({ code: 'KeyC' }, kHeldMs - 1);
    reader.keyDown({ code: 'KeyC', ...flags(['Ctrl']) }, 1000);
    reader.keyUp({ code: 'KeyC' }, 1000 + kHeldMs);
    const [quick, long] = texts(reader);
    assert.match(quick, /^Ctrl\+C, pressed and let go: FS2 when pressed\.$/);
    assert.match(long, /^Ctrl\+C held 0\.3 s: no switch in this file holds this down/);
  });

  it('without a file, says there is none to compare with', () => {
    const reader = new ArrivalReader();
    press(reader, 0, 'KeyC', ['Ctrl']);
    assert.deepEqual(matchSequence(reader.flush(), definitionsOf(null), false).map((a) => a.text),
      ['Ctrl+C, pressed and let go: there is no file to compare with.']);
  });
});

describe('a key that several switches send', () => {
  it('names each switch and mode, and how many switches', () => {
    const file = description([
      [2, FrontEdge, 0x06, 0x01], [3, RearEdge, 0x06, 0x01], [5, KeyState, 0x06, 0x01],
      [6, Macro, 0x06, 0x01], [6, Macro, 0x00],
    ]);
    const reader = new ArrivalReader();
    press(reader, 0, 'KeyC', ['Ctrl']);
    assert.deepEqual(texts(reader, file), ['Ctrl+C, pressed and let go: FS2 when pressed, ' +
      'FS3 when released, FS5 while held or FS6\'s macro (4 switches send this).']);
  });

  it('says "when pressed or when released" for one switch with both edges', () => {
    const file = description([[2, FrontEdge, 0x68], [2, RearEdge, 0x68], [7, KeyState, 0x73]]);
    const reader = new ArrivalReader();
    const { end } = press(reader, 0, 'F13');
    press(reader, end + 100, 'F24');
    press(reader, end + 200, 'F14');
    assert.deepEqual(texts(reader, file), [
      'F13, pressed and let go: FS2 when pressed or when released.',
      'F24, pressed and let go: FS7 while held.',
      'F14, pressed and let go: no switch in this file sends this.',
    ]);
  });

  it('matches a modifier key sent with modifiers by the chord, in either order', () => {
    // FS1 KEY STATE CODE=E1 CTRL=1: Left Shift with Ctrl.
    const file = description([[1, KeyState, 0xe1, 0x01]]);
    for (const [first, second] of [['ControlLeft', 'ShiftLeft'], ['ShiftLeft', 'ControlLeft']]) {
      const reader = new ArrivalReader();
      reader.keyDown({ code: first, ...flags([first === 'ShiftLeft' ? 'Shift' : 'Ctrl']) }, 0);
      reader.keyDown({ code: second, ...flags(['Ctrl', 'Shift']) }, 2);
      reader.keyUp({ code: second }, 600);
      reader.keyUp({ code: first }, 601);
      const [text, ...rest] = texts(reader, file);
      assert.deepEqual(rest, []);
      assert.match(text, / held 0\.6 s: FS1 while held\.$/, `${first} then ${second}`);
    }
  });
});

describe('a macro', () => {
  it('arrives as one sequence, with its pause, and is the macro of FS4', () => {
    const reader = new ArrivalReader();
    let t = press(reader, 0, 'KeyH', ['Shift'], 5).end;
    t = press(reader, t + 5, 'KeyI', [], 5).end;
    press(reader, t + 600, 'Enter', [], 5);
    assert.deepEqual(texts(reader), ['Shift+H, I, pause, Enter: FS4\'s macro.']);
  });

  it('matches on its keys when its pause is too short to see', () => {
    const reader = new ArrivalReader();
    let t = press(reader, 0, 'KeyH', ['Shift'], 5).end;
    t = press(reader, t + 5, 'KeyI', [], 5).end;
    press(reader, t + kPauseMs - 10, 'Enter', [], 5);
    assert.deepEqual(texts(reader), ['Shift+H, I, Enter: FS4\'s macro.']);
  });

  it('is told apart from the keys around it in one sequence; a part of it is no macro', () => {
    const reader = new ArrivalReader();
    let t = press(reader, 0, 'KeyC', ['Ctrl']).end;
    t = press(reader, t + 10, 'KeyH', ['Shift'], 5).end;
    t = press(reader, t + 5, 'KeyI', [], 5).end;
    t = press(reader, t + 400, 'Enter', [], 5).end;
    t = press(reader, t + 10, 'KeyH', ['Shift'], 5).end;
    press(reader, t + 5, 'KeyI', [], 5);
    assert.deepEqual(texts(reader), [
      'Ctrl+C, pressed and let go: FS2 when pressed.',
      'Shift+H, I, pause, Enter: FS4\'s macro.',
      'Shift+H, pressed and let go: no switch in this file sends this.',
      'I, pressed and let go: no switch in this file sends this.',
    ]);
  });

  it('ends at its code-0 step and leaves out its pauses', () => {
    const file = description([
      [5, Macro, 0xfe], [5, Macro, 0x104, 0x11], [5, Macro, 0xf1], [5, Macro, 0x00], [5, Macro, 0x05],
    ]);
    assert.deepEqual(definitionsOf(file).macros, [
      { switchNumber: 5, keys: [{ usage: 0x04, combination: 0x01 }, { usage: 0xf1, combination: 0 }] },
    ]);
  });
});

describe('reading events', () => {
  it('tells each event in words, with how long a key was down', () => {
    const reader = new ArrivalReader();
    const { words } = press(reader, 0, 'KeyC', ['Ctrl'], 50);
    assert.deepEqual(words, ['Key down: Left Ctrl.', 'Key down: Ctrl+C.', 'Key up: C, after 0.05 s.',
      'Key up: Left Ctrl, after 0.05 s.']);
    assert.equal(reader.buttonDown({ button: 2, ...flags([]) }, 100), 'Mouse button down: Right Mouse Button.');
    assert.equal(reader.buttonUp({ button: 2 }, 1500), 'Mouse button up: Right Mouse Button, after 1.40 s.');
    assert.equal(reader.keyDown({ code: 'MediaPlayPause', ...flags([]) }, 0),
      'A key the foot switch cannot send went down (MediaPlayPause).');
    assert.equal(reader.buttonDown({ button: 3, ...flags([]) }, 0), null);
  });

  it('ignores repeats and releases of keys it did not see go down', () => {
    const reader = new ArrivalReader();
    reader.keyDown({ code: 'KeyA', ...flags([]) }, 0);
    assert.equal(reader.keyDown({ code: 'KeyA', repeat: true, ...flags([]) }, 500), null);
    assert.equal(reader.keyUp({ code: 'KeyB' }, 600), null);
    reader.keyUp({ code: 'KeyA' }, 1000);
    assert.deepEqual(texts(reader), ['A held 1.0 s: no switch in this file sends this.']);
  });

  it('ends a sequence only when nothing is held and nothing came for kSequenceEndMs', () => {
    const reader = new ArrivalReader();
    reader.keyDown({ code: 'ShiftLeft', ...flags(['Shift']) }, 0);
    assert.equal(reader.takeSequence(10 * kSequenceEndMs), null, 'a key is still held');
    reader.keyUp({ code: 'ShiftLeft' }, 1400);
    assert.equal(reader.takeSequence(1400 + kSequenceEndMs - 1), null);
    const strokes = reader.takeSequence(1400 + kSequenceEndMs);
    assert.deepEqual(strokes, [{ usage: 0xe1, combination: 0, down: 0, up: 1400 }]);
    assert.equal(reader.takeSequence(100 * kSequenceEndMs), null, 'taken once');
  });
});

describe('keys the page cannot try', () => {
  it('names the file\'s keys that the browser or system keeps, or that leave the panel, by switch', () => {
    const file = description([
      [10, KeyState, 0x2c, 0x04], [5, FrontEdge, 0x1a, 0x01], [0, KeyState, 0x29],
      [6, Macro, 0x17, 0x03], [6, Macro, 0x1a], [2, FrontEdge, 0x06, 0x01],
    ]);
    assert.deepEqual(keptKeys(definitionsOf(file)), [
      'FS0 sends Escape, which leaves this panel.',
      'FS5 sends Ctrl+W, which closes the tab.',
      'FS6 sends Ctrl+Shift+T, which opens the tab closed last.',
      'AUX10 sends Alt+Space, which opens the window menu on some systems.',
    ]);
  });
});
