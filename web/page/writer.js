// The text writer: what an edit in the pedals view does to the definition
// file. It rewrites only the lines of what the edit changes, keeping
// everything after their definitions byte for byte (the comment, and
// whatever follows a NUL or a ";" the program does not read); it inserts a
// new line after the last line of the same switch, or at the end of the
// file, and never behind a byte-order mark; every other line stays as it
// is, byte for byte.
// New and rewritten lines take one canonical form, such as
// "FS2 FRONT EDGE CODE=06 CTRL=1". Which line is what comes from the
// program's own description of the file (core.js), never from reading the
// text here.

import { LineKind, LineProblem, Mode, kMaxLineLength } from './core.js';
import { DefinitionDocument, lineBytes } from './document.js';
import { MODIFIERS, keyByUsage } from './keys.js';

/** @typedef {import('./core.js').Description} Description */
/** @typedef {import('./core.js').LineInfo} LineInfo */

/**
 * What a key line says.
 * @typedef {object} KeySetting
 * @property {number} mode  Mode
 * @property {number} code  0-255
 * @property {number} combination  modifier bits: CTRL 1, SHIFT 2, ALT 4, START 8
 */

const kModeWords = /** @type {Record<number, string>} */ ({
  [Mode.KeyState]: 'KEY STATE',
  [Mode.FrontEdge]: 'FRONT EDGE',
  [Mode.RearEdge]: 'REAR EDGE',
  [Mode.Macro]: 'KEY MACRO',
});

/** A rewrite that would leave a line longer than the program reads. */
export class LineTooLong extends Error {
  /**
   * @param {number} line  1-based
   * @param {number} length  bytes the line would have
   */
  constructor(line, length) {
    super(`line ${line} would be ${length} characters long, and fsprog reads only the first ` +
      `${kMaxLineLength}`);
    this.line = line;
    this.length = length;
  }
}

/**
 * "FS0" to "FS8", "AUX9" to "AUX14".
 * @param {number} switchNumber
 */
export function switchName(switchNumber) {
  return (switchNumber <= 8 ? 'FS' : 'AUX') + switchNumber;
}

/**
 * The canonical text of a key line.
 * @param {number} switchNumber  0-14
 * @param {KeySetting} setting
 */
export function keyLineText(switchNumber, setting) {
  // The words a file may write for the mouse buttons and pauses are used,
  // so that the analysis labels them.
  const entry = keyByUsage(setting.code);
  const code = (entry && entry.word) ||
    (setting.code >>> 0).toString(16).toUpperCase().padStart(2, '0');
  let text = `${switchName(switchNumber)} ${kModeWords[setting.mode]} CODE=${code}`;
  for (const modifier of MODIFIERS) {
    if ((setting.combination & modifier.bit) !== 0) text += ` ${modifier.field}=1`;
  }
  return text;
}

/**
 * Where the definition of a line ends and what the writer keeps begins: the
 * comment the program reported, or else the first ";" or NUL of the line,
 * which the program did not read (past its 255 characters, or after a NUL)
 * but which a user wrote as a comment all the same; -1 when there is none.
 * @param {Uint8Array} old
 * @param {number} commentAt
 */
function keptFrom(old, commentAt) {
  let from = commentAt >= 0 ? commentAt : old.length;
  for (let i = 0; i < from; ++i) {
    if (old[i] === 0x3b || old[i] === 0x00) {
      from = i;
      break;
    }
  }
  return from < old.length ? from : -1;
}

/**
 * A line with a new definition in front of what it kept: the blanks before
 * its comment and everything from there stay as they were, byte for byte.
 * @param {Uint8Array} old  the line's bytes, without the line end
 * @param {number} commentAt  offset of the ";" that starts its comment, or -1
 * @param {string} definition  ASCII
 * @returns {Uint8Array}
 */
export function withComment(old, commentAt, definition) {
  const head = new TextEncoder().encode(definition);
  const kept = keptFrom(old, commentAt);
  if (kept < 0) return head;
  let from = kept;
  while (from > 0 && (old[from - 1] === 0x20 || old[from - 1] === 0x09)) --from;
  const tail = old.subarray(from);
  // A comment right after the definition keeps a blank before it.
  const gap = from === kept && tail.length > 0 ? 1 : 0;
  const bytes = new Uint8Array(head.length + gap + tail.length);
  bytes.set(head);
  if (gap) bytes[head.length] = 0x20;
  bytes.set(tail, head.length + gap);
  return bytes;
}

/**
 * Where a new line for a switch goes: after the last line of that switch,
 * or at the end of the file (before the empty line that follows a last
 * line end).
 * @param {DefinitionDocument} doc
 * @param {Description} description
 * @param {number} switchNumber
 * @returns {number} 0-based index of the new line
 */
function insertionIndex(doc, description, switchNumber) {
  let last = 0;
  for (const info of description.lines) {
    if (belongsTo(info, switchNumber)) last = info.line;
  }
  return last > 0 ? last : endOfFile(doc);
}

/**
 * Whether a line is one of a switch's: a key line, or one that names the
 * switch but misses its mode words or CODE field.
 * @param {LineInfo} info
 * @param {number} switchNumber
 */
export function belongsTo(info, switchNumber) {
  if (info.switchNumber !== switchNumber) return false;
  return info.kind === LineKind.Key ||
    (info.kind === LineKind.Ignored &&
     (info.problem === LineProblem.NoMode || info.problem === LineProblem.NoCode));
}

/** @param {DefinitionDocument} doc */
function endOfFile(doc) {
  const last = doc.lines.length - 1;
  return doc.lines[last].text === '' ? last : last + 1;
}

/**
 * Rewrites a key line with a new setting, keeping its comment.
 * @param {DefinitionDocument} doc
 * @param {LineInfo} info
 * @param {KeySetting} setting
 */
export function setKeyLine(doc, info, setting) {
  rewriteLine(doc, info, keyLineText(info.switchNumber, setting));
}

/**
 * Gives a line a new definition, keeping what follows it.
 * @param {DefinitionDocument} doc
 * @param {LineInfo} info
 * @param {string} definition
 * @throws {LineTooLong} when the line would newly be longer than the program reads; the
 *   document is then unchanged
 */
function rewriteLine(doc, info, definition) {
  const index = info.line - 1;
  const old = lineBytes(doc.lines[index]);
  const bytes = withComment(old, info.commentAt, definition);
  if (bytes.length > kMaxLineLength && old.length <= kMaxLineLength) {
    throw new LineTooLong(info.line, bytes.length);
  }
  doc.splice(index, 1, [bytes]);
}

/**
 * Inserts new lines before the 0-based line `index`. A file that begins with
 * a byte-order mark keeps it as its first bytes, in front of the line it was
 * in front of: a line put before that line would begin with the mark and
 * not be read, so it goes after it, and the first line means what it meant.
 * @param {DefinitionDocument} doc
 * @param {number} index
 * @param {string[]} texts  ASCII
 * @returns {number} the 0-based index of the first new line
 */
function insertLines(doc, index, texts) {
  const contents = texts.map((text) => new TextEncoder().encode(text));
  const at = index === 0 && doc.bom ? 1 : index;
  doc.splice(at, 0, contents);
  return at;
}

/**
 * Adds a key line for a switch: after `after` (a 1-based line) when given,
 * else after the switch's last line, else at the end of the file.
 * @param {DefinitionDocument} doc
 * @param {Description} description
 * @param {number} switchNumber
 * @param {KeySetting} setting
 * @param {number} [after]
 * @returns {number} the 1-based number of the new line
 */
export function addKeyLine(doc, description, switchNumber, setting, after) {
  const index = after !== undefined ? after : insertionIndex(doc, description, switchNumber);
  return insertLines(doc, index, [keyLineText(switchNumber, setting)]) + 1;
}

/**
 * Removes whole lines.
 * @param {DefinitionDocument} doc
 * @param {number[]} lineNumbers  1-based
 */
export function removeLines(doc, lineNumbers) {
  const sorted = [...new Set(lineNumbers)].sort((a, b) => b - a);
  for (const line of sorted) doc.splice(line - 1, 1, []);
}

/**
 * Moves a whole line, bytes and all, so that it comes before the line that
 * is now at `to` (0-based; the number of lines moves it to the end). Line
 * ends stay in their places.
 * @param {DefinitionDocument} doc
 * @param {number} from  0-based
 * @param {number} to  0-based, in the document before the move
 */
export function moveLine(doc, from, to) {
  if (to === from || to === from + 1) return;
  const step = to > from ? 1 : -1;
  const last = to > from ? to - 1 : to;
  for (let i = from; i !== last; i += step) doc.swap(i, i + step);
}

/**
 * Every line of a switch: what "remove the switch" removes.
 * @param {Description} description
 * @param {number} switchNumber
 */
export function switchLines(description, switchNumber) {
  return description.lines.filter((info) => belongsTo(info, switchNumber)).map((info) => info.line);
}

/**
 * Where a header line (PID, NOSAVE, DEFAULT_TBL) goes: after the last
 * header line, else before the first line that means anything, so that
 * comments at the top stay on top.
 * @param {DefinitionDocument} doc
 * @param {Description} description
 */
function headerIndex(doc, description) {
  let lastHeader = 0;
  for (const info of description.lines) {
    if (info.kind === LineKind.Pid || info.kind === LineKind.Vid ||
        info.kind === LineKind.NoSave || info.kind === LineKind.DefaultTable) {
      lastHeader = info.line;
    }
  }
  if (lastHeader > 0) return lastHeader;
  return description.lines.length > 0 ? description.lines[0].line - 1 : endOfFile(doc);
}

/**
 * Sets the model: every PID line gets the new product id (comments kept);
 * without one, a PID line goes in before the first line that means
 * anything. null removes the PID lines.
 * @param {DefinitionDocument} doc
 * @param {Description} description
 * @param {number | null} productId
 */
export function setModel(doc, description, productId) {
  const pidLines = description.lines.filter((info) => info.kind === LineKind.Pid);
  if (productId === null) {
    removeLines(doc, pidLines.map((info) => info.line));
    return;
  }
  const text = `PID=${productId.toString(16).toUpperCase()}`;
  if (pidLines.length === 0) {
    const index = description.lines.length > 0 ? description.lines[0].line - 1 : endOfFile(doc);
    insertLines(doc, index, [text]);
    return;
  }
  for (const info of pidLines) rewriteLine(doc, info, text);
}

/**
 * Turns a flag line (NOSAVE or DEFAULT_TBL) on, after the header lines, or
 * off, removing every line of that kind.
 * @param {DefinitionDocument} doc
 * @param {Description} description
 * @param {number} kind  LineKind.NoSave or LineKind.DefaultTable
 * @param {boolean} on
 */
export function setFlag(doc, description, kind, on) {
  const lines = description.lines.filter((info) => info.kind === kind).map((info) => info.line);
  if (!on) {
    removeLines(doc, lines);
  } else if (lines.length === 0) {
    const word = kind === LineKind.NoSave ? 'NOSAVE' : 'DEFAULT_TBL';
    insertLines(doc, headerIndex(doc, description), [word]);
  }
}
