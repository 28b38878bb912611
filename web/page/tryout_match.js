// What the foot switch sends, read from key and mouse events, and which
// switch of the file sends it. The foot switch types like a keyboard and
// clicks like a mouse, so what arrives is key strokes (a key down and up,
// with the modifiers held) and mouse buttons; several strokes close together
// are one sequence, which a macro plays. The file's definitions come from
// the program's description (switches.js), never from the text. Pure: no DOM.

import { Mode } from './core.js';
import { describeKey, keyByUsage, usageOfCode } from './keys.js';
import { heldModifiers, modifierBitOf } from './recorder.js';
import { switchModels } from './switches.js';
import { switchName } from './writer.js';

/** @typedef {import('./core.js').Description} Description */

// How long a pause step of a macro lasts is the foot switch's own business:
// the file names only two kinds, WAIT_A and WAIT_B. A macro types its other
// steps back to back, a few milliseconds apart, so a gap this long between
// two keys of one sequence is taken for a pause.
export const kPauseMs = 200;
// A sequence ends when nothing is held and nothing more arrives for this
// long. It must outlast a macro's pauses, or a macro would be read as two
// sequences; a pause longer than this does split it.
export const kSequenceEndMs = 2000;
// A key down for this long or longer was held (a switch in Key State mode,
// held by the foot); a shorter one was pressed and let go, as a switch sends
// its key in the edge modes and in a macro.
export const kHeldMs = 300;

const kMouseButtons = [0xf1, 0xf4, 0xf2]; // MouseEvent.button 0, 1, 2
const kWaitA = 0xfd;
const kWaitB = 0xfe;

/**
 * One key or mouse button, from down to up.
 * @typedef {object} Stroke
 * @property {number} usage  its code in the key table (0xF1, 0xF2, 0xF4 for the mouse)
 * @property {number} combination  the modifier bits held with it (a
 *   modifier key pressed alone: the other modifiers held, not its own bit)
 * @property {number} down  time of the press, in milliseconds
 * @property {number} up  time of the release
 */

/**
 * A definition of the file that sends one key: a Key State, Front Edge or
 * Rear Edge line.
 * @typedef {object} KeyDefinition
 * @property {number} switchNumber
 * @property {number} mode  Mode.KeyState, Mode.FrontEdge or Mode.RearEdge
 * @property {number} usage  the code's low byte, which the foot switch keeps
 * @property {number} combination
 */

/**
 * A macro of the file: its keys in order, without its pauses, up to the
 * step with code 0 that ends it.
 * @typedef {object} MacroDefinition
 * @property {number} switchNumber
 * @property {{usage: number, combination: number}[]} keys
 */

/**
 * @typedef {object} Definitions
 * @property {KeyDefinition[]} keys
 * @property {MacroDefinition[]} macros
 */

/**
 * A switch of the file that sends an arrival, and how.
 * @typedef {object} Source
 * @property {number} switchNumber
 * @property {number} mode  Mode; Mode.Macro for a macro
 */

/**
 * What arrived, matched against the file.
 * @typedef {object} Arrival
 * @property {string} words  what arrived: "Ctrl+C, pressed and let go", "Shift+H, I, pause, Enter"
 * @property {Source[]} sources  the switches that send it, by switch number; empty for none
 * @property {string} text  the whole sentence: words, then which switches send it
 */

/**
 * The file's definitions that send keys, from its description.
 * @param {Description | null} description  null: no file to compare with
 * @returns {Definitions}
 */
export function definitionsOf(description) {
  /** @type {Definitions} */
  const found = { keys: [], macros: [] };
  if (!description) return found;
  for (const model of switchModels(description)) {
    for (const info of model.assignments) {
      found.keys.push({ switchNumber: model.switchNumber, mode: info.mode, usage: info.value & 0xff,
        combination: info.combination & 0x0f });
    }
    for (const steps of model.macros) {
      const end = steps.findIndex((info) => (info.value & 0xff) === 0);
      const keys = (end < 0 ? steps : steps.slice(0, end))
        .map((info) => ({ usage: info.value & 0xff, combination: info.combination & 0x0f }))
        .filter((key) => key.usage !== kWaitA && key.usage !== kWaitB);
      if (keys.length > 0) found.macros.push({ switchNumber: model.switchNumber, keys });
    }
  }
  return found;
}

/** @param {number} usage */
const isMouse = (usage) => kMouseButtons.includes(usage);

/** @param {number} usage  the modifier bit of a modifier key (0xE0-0xE7), or 0 */
function ownBit(usage) {
  return usage >= 0xe0 && usage <= 0xe7 ? 1 << (usage & 3) : 0;
}

/**
 * Whether a stroke is the key a definition sends. Mouse buttons are compared
 * without modifiers, which the foot switch ignores for them. A modifier key
 * sent with other modifiers arrives as a chord of modifier keys, in an
 * order of the system's; it matches by the modifiers that chord holds.
 * @param {{usage: number, combination: number}} stroke
 * @param {{usage: number, combination: number}} key
 */
function sameKey(stroke, key) {
  if (isMouse(key.usage)) return stroke.usage === key.usage;
  const strokeBit = ownBit(stroke.usage);
  const keyBit = ownBit(key.usage);
  if (strokeBit !== 0 && keyBit !== 0) {
    const keyCombination = key.combination & ~keyBit;
    return (strokeBit | stroke.combination) === (keyBit | keyCombination) &&
      (stroke.usage === key.usage || (keyCombination & strokeBit) !== 0);
  }
  return stroke.usage === key.usage && stroke.combination === key.combination;
}

/** @param {Stroke} stroke */
const held = (stroke) => stroke.up - stroke.down >= kHeldMs;

/** @param {{usage: number, combination: number}} stroke */
const strokeName = (stroke) => describeKey(stroke.usage, isMouse(stroke.usage) ? 0 : stroke.combination);

/** @param {Stroke} stroke */
function strokeWords(stroke) {
  if (!held(stroke)) return `${strokeName(stroke)}, pressed and let go`;
  return `${strokeName(stroke)} held ${((stroke.up - stroke.down) / 1000).toFixed(1)} s`;
}

/**
 * Strokes one after the other, with "pause" where a gap counts as one.
 * @param {Stroke[]} strokes
 */
function sequenceWords(strokes) {
  /** @type {string[]} */
  const words = [];
  strokes.forEach((stroke, i) => {
    if (i > 0 && stroke.down - strokes[i - 1].up >= kPauseMs) words.push('pause');
    words.push(strokeName(stroke));
  });
  return words.join(', ');
}

/** @param {string[]} items */
function orList(items) {
  return items.length <= 1 ? items.join('') : `${items.slice(0, -1).join(', ')} or ${items[items.length - 1]}`;
}

/** @type {Map<number, string>} */
const kPhrases = new Map([
  [Mode.KeyState, 'while held'], [Mode.FrontEdge, 'when pressed'], [Mode.RearEdge, 'when released'],
]);

/**
 * The switches in words: "FS2 when pressed or when released", "FS4's
 * macro", "FS1 while held or FS2 when pressed (2 switches send this)".
 * @param {Source[]} sources  sorted by switch number
 */
function sourceWords(sources) {
  /** @type {string[]} */
  const items = [];
  const switches = [...new Set(sources.map((s) => s.switchNumber))];
  for (const n of switches) {
    const modes = [...new Set(sources.filter((s) => s.switchNumber === n).map((s) => s.mode))];
    const keyModes = modes.filter((m) => m !== Mode.Macro).sort();
    if (keyModes.length > 0) items.push(`${switchName(n)} ${keyModes.map((m) => kPhrases.get(m)).join(' or ')}`);
    if (modes.includes(Mode.Macro)) items.push(`${switchName(n)}'s macro`);
  }
  const several = switches.length > 1 ? ` (${switches.length} switches send this)` : '';
  return orList(items) + several;
}

/** @param {Source[]} sources */
function bySwitch(sources) {
  return sources.sort((a, b) => a.switchNumber - b.switchNumber || a.mode - b.mode);
}

/**
 * One stroke on its own, matched: a key held long matches only the switches
 * that hold their key (Key State); one pressed and let go also the edge
 * modes and macros of that one key.
 * @param {Stroke} stroke
 * @param {Definitions} definitions
 * @param {boolean} described
 * @returns {Arrival}
 */
function strokeArrival(stroke, definitions, described) {
  const words = strokeWords(stroke);
  /** @type {Source[]} */
  const taps = definitions.keys.filter((key) => sameKey(stroke, key))
    .map((key) => ({ switchNumber: key.switchNumber, mode: key.mode }));
  for (const macro of definitions.macros) {
    if (macro.keys.length === 1 && sameKey(stroke, macro.keys[0])) {
      taps.push({ switchNumber: macro.switchNumber, mode: Mode.Macro });
    }
  }
  const sources = bySwitch(held(stroke) ? taps.filter((s) => s.mode === Mode.KeyState) : taps);
  if (!described) return { words, sources, text: `${words}: there is no file to compare with.` };
  if (sources.length > 0) return { words, sources, text: `${words}: ${sourceWords(sources)}.` };
  if (taps.length > 0) {
    return { words, sources, text: `${words}: no switch in this file holds this down; ` +
      `${sourceWords(bySwitch(taps))} sends it pressed and let go.` };
  }
  return { words, sources, text: `${words}: no switch in this file sends this.` };
}

/**
 * Which switches of the file send a sequence. From its start on, the
 * longest run of strokes that is the whole of a macro (of two keys or
 * more) is that macro; a stroke that starts no such run is matched on its
 * own. A macro's pauses are not compared: how long they last is not known
 * here, so a short one may arrive without a gap.
 * @param {Stroke[]} strokes  one sequence, in the order the keys went down
 * @param {Definitions} definitions
 * @param {boolean} [described]  false when there is no file to compare with
 * @returns {Arrival[]}
 */
export function matchSequence(strokes, definitions, described = true) {
  /** @type {Arrival[]} */
  const arrivals = [];
  const longest = Math.max(0, ...definitions.macros.map((macro) => macro.keys.length));
  let i = 0;
  while (i < strokes.length) {
    let matched = false;
    for (let length = Math.min(strokes.length - i, longest); length >= 2 && !matched; --length) {
      const run = strokes.slice(i, i + length);
      const sources = bySwitch(definitions.macros
        .filter((macro) => macro.keys.length === length && macro.keys.every((key, k) => sameKey(run[k], key)))
        .map((macro) => ({ switchNumber: macro.switchNumber, mode: Mode.Macro })));
      if (sources.length > 0) {
        const words = sequenceWords(run);
        arrivals.push({ words, sources, text: `${words}: ${sourceWords(sources)}.` });
        i += length;
        matched = true;
      }
    }
    if (!matched) {
      arrivals.push(strokeArrival(strokes[i], definitions, described));
      i += 1;
    }
  }
  return arrivals;
}

/**
 * Modifier state of a key or mouse event.
 * @typedef {{ctrlKey: boolean, shiftKey: boolean, altKey: boolean, metaKey: boolean}} ModifierState
 */

/**
 * Reads key and mouse events into strokes and sequences, and tells each
 * event in words. Times are the events' own, in milliseconds.
 */
export class ArrivalReader {
  constructor() {
    /** @type {Map<string, {usage: number, combination: number, down: number, modifier: boolean}>} */
    this.down = new Map();
    /** @type {Set<string>} modifier keys down that another key came with */
    this.usedModifiers = new Set();
    /** @type {Stroke[]} */
    this.strokes = [];
    this.lastEvent = 0;
  }

  /**
   * A key went down.
   * @param {ModifierState & {code: string, repeat?: boolean}} event
   * @param {number} time
   * @returns {string | null}  the event in words; null for a repeat or a
   *   key already down
   */
  keyDown(event, time) {
    if (event.repeat || this.down.has(event.code)) return null;
    const usage = usageOfCode(event.code);
    if (usage === undefined) return `A key the foot switch cannot send went down (${event.code || 'no code'}).`;
    const own = modifierBitOf(event.code);
    const combination = heldModifiers(event) & ~own;
    return this.press(event.code, usage, combination, own !== 0, time, 'Key down');
  }

  /**
   * A key came up.
   * @param {{code: string}} event
   * @param {number} time
   * @returns {string | null}  null for a key not seen going down
   */
  keyUp(event, time) {
    return this.release(event.code, time, 'Key up');
  }

  /**
   * A mouse button went down.
   * @param {ModifierState & {button: number}} event
   * @param {number} time
   * @returns {string | null}  null for a button the foot switch has not (back, forward)
   */
  buttonDown(event, time) {
    const usage = kMouseButtons[event.button];
    if (usage === undefined) return null;
    return this.press(`mouse${event.button}`, usage, heldModifiers(event), false, time, 'Mouse button down');
  }

  /**
   * @param {{button: number}} event
   * @param {number} time
   */
  buttonUp(event, time) {
    return this.release(`mouse${event.button}`, time, 'Mouse button up');
  }

  /**
   * @param {string} id
   * @param {number} usage
   * @param {number} combination
   * @param {boolean} modifier
   * @param {number} time
   * @param {string} what
   */
  press(id, usage, combination, modifier, time, what) {
    // The modifiers down now are held with this key, not keys of their own.
    for (const [other, key] of this.down) {
      if (key.modifier) this.usedModifiers.add(other);
    }
    this.down.set(id, { usage, combination, down: time, modifier });
    this.lastEvent = time;
    return `${what}: ${strokeName({ usage, combination })}.`;
  }

  /**
   * @param {string} id
   * @param {number} time
   * @param {string} what
   */
  release(id, time, what) {
    const key = this.down.get(id);
    if (!key) return null;
    this.down.delete(id);
    this.lastEvent = time;
    if (!this.usedModifiers.delete(id)) {
      this.strokes.push({ usage: key.usage, combination: key.combination, down: key.down, up: time });
    }
    const name = keyByUsage(key.usage)?.name ?? '';
    return `${what}: ${name}, after ${((time - key.down) / 1000).toFixed(2)} s.`;
  }

  /** Whether a key or button is down. */
  holding() {
    return this.down.size > 0;
  }

  /**
   * The sequence, once it has ended: nothing held and nothing new for
   * kSequenceEndMs. It is then taken out of the reader.
   * @param {number} now
   * @returns {Stroke[] | null}
   */
  takeSequence(now) {
    if (this.holding() || this.strokes.length === 0 || now - this.lastEvent < kSequenceEndMs) return null;
    return this.flush();
  }

  /**
   * The strokes so far, as the sequence ends early (trying stops); keys
   * still down are forgotten, since their release will not be seen.
   * @returns {Stroke[]}
   */
  flush() {
    const strokes = this.strokes.sort((a, b) => a.down - b.down);
    this.strokes = [];
    this.down.clear();
    this.usedModifiers.clear();
    return strokes;
  }
}

/**
 * The keys a definition may send that the browser or the system keeps from
 * a page, or that leave this panel, with what they do instead. Trying such
 * a pedal here closes or opens a tab or a window, or leaves the panel.
 * Chromium keeps its tab and window shortcuts even from a page that asks
 * for the key; the system keeps its own before the browser sees them.
 * @type {readonly {usage: number, combination: number, what: string}[]}
 */
export const kKeptFromPage = Object.freeze([
  { usage: 0x1a, combination: 0x01, what: 'closes the tab' }, // Ctrl+W
  { usage: 0x1a, combination: 0x03, what: 'closes the window' }, // Ctrl+Shift+W
  { usage: 0x17, combination: 0x01, what: 'opens a new tab' }, // Ctrl+T
  { usage: 0x17, combination: 0x03, what: 'opens the tab closed last' }, // Ctrl+Shift+T
  { usage: 0x11, combination: 0x01, what: 'opens a new window' }, // Ctrl+N
  { usage: 0x11, combination: 0x03, what: 'opens a private window' }, // Ctrl+Shift+N
  { usage: 0x14, combination: 0x03, what: 'quits the browser' }, // Ctrl+Shift+Q
  { usage: 0x2b, combination: 0x01, what: 'moves to the next tab' }, // Ctrl+Tab
  { usage: 0x2b, combination: 0x03, what: 'moves to the tab before' }, // Ctrl+Shift+Tab
  { usage: 0x4e, combination: 0x01, what: 'moves to the next tab' }, // Ctrl+Page Down
  { usage: 0x4b, combination: 0x01, what: 'moves to the tab before' }, // Ctrl+Page Up
  { usage: 0x3d, combination: 0x04, what: 'closes the window' }, // Alt+F4
  { usage: 0x2b, combination: 0x04, what: 'switches to another window' }, // Alt+Tab
  { usage: 0x2c, combination: 0x04, what: 'opens the window menu on some systems' }, // Alt+Space
  { usage: 0x4c, combination: 0x05, what: 'opens the system\'s security screen' }, // Ctrl+Alt+Delete
  ...Array.from({ length: 12 }, (_, i) => ({ usage: 0x3a + i, combination: 0x05,
    what: 'switches to a text console on Linux' })), // Ctrl+Alt+F1 to F12
  { usage: 0xe3, combination: 0, what: 'opens the system\'s menu' }, // Left Win/Cmd
  { usage: 0xe7, combination: 0, what: 'opens the system\'s menu' }, // Right Win/Cmd
  { usage: 0x0f, combination: 0x08, what: 'locks the computer' }, // Win/Cmd+L
  { usage: 0x2b, combination: 0, what: 'leaves this panel' }, // Tab
  { usage: 0x2b, combination: 0x02, what: 'leaves this panel' }, // Shift+Tab
  { usage: 0x29, combination: 0, what: 'leaves this panel' }, // Escape
]);

/**
 * The keys of the file that cannot be tried in the panel, in words:
 * "FS5 sends Ctrl+W, which closes the tab." One line for each switch and key.
 * @param {Definitions} definitions
 * @returns {string[]}
 */
export function keptKeys(definitions) {
  const sent = [
    ...definitions.keys,
    ...definitions.macros.flatMap((macro) => macro.keys.map((key) => ({ ...key, switchNumber: macro.switchNumber }))),
  ].sort((a, b) => a.switchNumber - b.switchNumber);
  /** @type {string[]} */
  const lines = [];
  for (const key of sent) {
    const kept = kKeptFromPage.find((k) => k.usage === key.usage && k.combination === key.combination);
    if (!kept) continue;
    const line = `${switchName(key.switchNumber)} sends ${describeKey(key.usage, key.combination)}, ` +
      `which ${kept.what}.`;
    if (!lines.includes(line)) lines.push(line);
  }
  return lines;
}
