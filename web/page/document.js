// The definition file as the page holds it: its bytes, line by line, each
// with its own line end. The editor shows the text of the lines; a line the
// user has not changed keeps its bytes exactly, whatever the editor can
// show, so that an edit that changes no character changes no byte, and
// fsprog always runs on the bytes the user sees.
//
// What the editor cannot show as it is:
//  - a UTF-8 byte-order mark at the start of the file: kept in front of
//    line 1, outside the editor's text (it makes line 1 unreadable to
//    fsprog, which the page tells the user);
//  - a carriage return that does not end a line, a NUL and the other
//    control bytes: shown as their control pictures (U+2400 + byte,
//    U+2421 for DEL), which are written back as those bytes;
//  - bytes that are not UTF-8: shown as U+DC80 + (byte - 0x80), a code that
//    no text holds, written back as the byte.

/** @typedef {'bom' | 'cr' | 'nul' | 'control' | 'invalid'} HiddenKind */

/**
 * @typedef {object} HiddenBytes
 * @property {HiddenKind} kind
 * @property {number[]} lines  1-based line numbers, ascending
 */

/**
 * One line: what the editor shows, the line end (empty for the last line of
 * the file), and the bytes without the line end where encoding the text
 * would not give them back (rare: a file that holds a control picture
 * itself); most lines keep only their text, which saves memory on long files.
 * Lines are frozen and never change: the document replaces a line rather
 * than changing it, so that a snapshot may share them.
 * @typedef {object} DocLine
 * @property {string} text
 * @property {Uint8Array} end
 * @property {Uint8Array} [bytes]
 */

/**
 * The whole content of a document at one time (see snapshot()): frozen, and
 * valid for as long as the page runs, whatever the document does next.
 * @typedef {object} DocumentSnapshot
 * @property {boolean} bom
 * @property {readonly DocLine[]} lines
 * @property {Uint8Array} lineEnd
 */

const kLineFeed = Uint8Array.of(0x0a);
const kCrLf = Uint8Array.of(0x0d, 0x0a);
const kNoEnd = new Uint8Array(0);
const kBom = Uint8Array.of(0xef, 0xbb, 0xbf);
const kPictureBase = 0x2400;
const kDeletePicture = 0x2421;
const kEscapeBase = 0xdc00;

// The last revision given to any document: revisions count up across all
// documents of the page, so that none is ever given twice.
let lastRevision = 0;

/**
 * The editor's text for one line's bytes.
 * @param {Uint8Array} bytes
 * @returns {string}
 */
export function displayText(bytes) {
  let plain = true;
  for (let i = 0; i < bytes.length && plain; ++i) {
    const b = bytes[i];
    plain = b >= 0x20 ? b < 0x7f : b === 0x09;
  }
  if (plain) return asciiText(bytes);
  let text = '';
  for (let i = 0; i < bytes.length;) {
    const b = bytes[i];
    if (b < 0x80) {
      text += b < 0x20 && b !== 0x09 ? String.fromCharCode(kPictureBase + b)
        : b === 0x7f ? String.fromCharCode(kDeletePicture) : String.fromCharCode(b);
      ++i;
      continue;
    }
    const length = utf8Length(bytes, i);
    if (length === 0) {
      text += String.fromCharCode(kEscapeBase + b);
      ++i;
      continue;
    }
    text += new TextDecoder().decode(bytes.subarray(i, i + length));
    i += length;
  }
  return text;
}

/**
 * The bytes of a line as the editor shows it: UTF-8, with control pictures
 * and escaped bytes written back as the bytes they stand for.
 * @param {string} text
 * @returns {Uint8Array}
 */
export function encodeText(text) {
  let plain = true;
  for (let i = 0; i < text.length && plain; ++i) plain = text.charCodeAt(i) < 0x80;
  if (plain) return new TextEncoder().encode(text);
  /** @type {number[]} */
  const bytes = [];
  const encoder = new TextEncoder();
  for (const character of text) {
    const c = /** @type {number} */ (character.codePointAt(0));
    if (c >= kPictureBase && c < kPictureBase + 0x20) {
      bytes.push(c - kPictureBase);
    } else if (c === kDeletePicture) {
      bytes.push(0x7f);
    } else if (c >= kEscapeBase + 0x80 && c <= kEscapeBase + 0xff) {
      bytes.push(c - kEscapeBase);
    } else {
      for (const b of encoder.encode(character)) bytes.push(b);
    }
  }
  return Uint8Array.from(bytes);
}

/** @param {Uint8Array} bytes */
function asciiText(bytes) {
  let text = '';
  for (let i = 0; i < bytes.length; i += 8192) {
    text += String.fromCharCode.apply(null, Array.from(bytes.subarray(i, i + 8192)));
  }
  return text;
}

/**
 * The length of the well-formed UTF-8 sequence at `at`, or 0.
 * @param {Uint8Array} bytes
 * @param {number} at
 */
function utf8Length(bytes, at) {
  const b = bytes[at];
  let length = 0;
  let min = 0;
  if (b >= 0xc2 && b <= 0xdf) {
    length = 2;
    min = 0x80;
  } else if (b >= 0xe0 && b <= 0xef) {
    length = 3;
    min = 0x800;
  } else if (b >= 0xf0 && b <= 0xf4) {
    length = 4;
    min = 0x10000;
  } else {
    return 0;
  }
  if (at + length > bytes.length) return 0;
  let value = b & (0xff >> (length + 1));
  for (let k = 1; k < length; ++k) {
    const next = bytes[at + k];
    if ((next & 0xc0) !== 0x80) return 0;
    value = (value << 6) | (next & 0x3f);
  }
  if (value < min || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff)) return 0;
  return length;
}

/** @param {Uint8Array} a @param {Uint8Array} b */
function sameBytes(a, b) {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; ++i) if (a[i] !== b[i]) return false;
  return true;
}

/**
 * @param {Uint8Array} bytes
 * @param {Uint8Array} end
 * @returns {DocLine}
 */
function makeLine(bytes, end) {
  const text = displayText(bytes);
  // Text of plain ASCII encodes back to itself; anything else is checked.
  let plain = text.length === bytes.length;
  for (let i = 0; i < text.length && plain; ++i) plain = text.charCodeAt(i) < 0x80;
  if (plain || sameBytes(encodeText(text), bytes)) return Object.freeze({ text, end });
  return Object.freeze({ text, end, bytes: bytes.slice() });
}

/**
 * The same line with another line end.
 * @param {DocLine} line
 * @param {Uint8Array} end
 * @returns {DocLine}
 */
function withEnd(line, end) {
  return Object.freeze({ ...line, end });
}

/**
 * The bytes of a line without its line end: a copy, which the caller may change.
 * @param {DocLine} line
 * @returns {Uint8Array}
 */
export function lineBytes(line) {
  return line.bytes ? line.bytes.slice() : encodeText(line.text);
}

/**
 * Whether two snapshots hold the same bytes.
 * @param {DocumentSnapshot} a
 * @param {DocumentSnapshot} b
 */
export function sameContent(a, b) {
  if (a.bom !== b.bom || a.lines.length !== b.lines.length) return false;
  for (let i = 0; i < a.lines.length; ++i) {
    const x = a.lines[i];
    const y = b.lines[i];
    if (x === y) continue;
    if (x.text !== y.text || !sameBytes(x.end, y.end)) return false;
    // Two texts alike are two byte strings alike, unless one of them keeps bytes.
    if ((x.bytes || y.bytes) && !sameBytes(lineBytes(x), lineBytes(y))) return false;
  }
  return true;
}

export class DefinitionDocument {
  /**
   * @param {string} name
   * @param {Uint8Array} bytes  the file as read
   */
  constructor(name, bytes) {
    this.name = name;
    this.bom = bytes.length >= 3 && sameBytes(bytes.subarray(0, 3), kBom);
    /** @type {DocLine[]} */
    this.lines = [];
    const body = this.bom ? bytes.subarray(3) : bytes;
    let start = 0;
    for (;;) {
      const feed = body.indexOf(0x0a, start);
      if (feed < 0) break;
      const crlf = feed > start && body[feed - 1] === 0x0d;
      this.lines.push(makeLine(body.subarray(start, crlf ? feed - 1 : feed), crlf ? kCrLf : kLineFeed));
      start = feed + 1;
    }
    this.lines.push(makeLine(body.subarray(start), kNoEnd));
    /** @type {Uint8Array} the line end that new lines get: the one most lines have */
    this.lineEnd = kLineFeed;
    let crlfs = 0;
    for (const line of this.lines) if (line.end === kCrLf) ++crlfs;
    if (crlfs * 2 > this.lines.length - 1) this.lineEnd = kCrLf;
    /** A number that changes with every change of the content and is never given twice. */
    this.revision = ++lastRevision;
  }

  /**
   * The whole content as it is now, for restore().
   * @returns {DocumentSnapshot}
   */
  snapshot() {
    return Object.freeze({ bom: this.bom, lines: Object.freeze(this.lines.slice()), lineEnd: this.lineEnd });
  }

  /**
   * Puts back the content of a snapshot, of this document or another; the
   * revision is a new one.
   * @param {DocumentSnapshot} snapshot
   */
  restore(snapshot) {
    this.bom = snapshot.bom;
    this.lines = snapshot.lines.slice();
    this.lineEnd = snapshot.lineEnd;
    this.revision = ++lastRevision;
  }

  /** The editor's text: the lines' texts, one per line. */
  text() {
    return this.lines.map((line) => line.text).join('\n');
  }

  /** The file's bytes. */
  toBytes() {
    const contents = this.lines.map(lineBytes);
    let size = this.bom ? 3 : 0;
    this.lines.forEach((line, i) => { size += contents[i].length + line.end.length; });
    const bytes = new Uint8Array(size);
    let at = 0;
    if (this.bom) {
      bytes.set(kBom);
      at = 3;
    }
    this.lines.forEach((line, i) => {
      bytes.set(contents[i], at);
      at += contents[i].length;
      bytes.set(line.end, at);
      at += line.end.length;
    });
    return bytes;
  }

  /**
   * Takes the editor's text after an edit. The lines whose text is unchanged
   * keep their bytes and line ends; changed lines are encoded anew and keep
   * the line end of the line they replace; new lines get the file's line end.
   * @param {string} text
   * @returns {boolean} whether any line changed
   */
  applyText(text) {
    const next = text.split('\n');
    const old = this.lines;
    const limit = Math.min(old.length, next.length);
    let prefix = 0;
    while (prefix < limit && old[prefix].text === next[prefix]) ++prefix;
    let suffix = 0;
    while (suffix < limit - prefix &&
           old[old.length - 1 - suffix].text === next[next.length - 1 - suffix]) ++suffix;
    if (prefix === old.length && prefix === next.length) return false;
    const oldMiddle = old.slice(prefix, old.length - suffix);
    const newMiddle = next.slice(prefix, next.length - suffix);
    const replacement = newMiddle.map((lineText, j) => {
      const before = oldMiddle[j];
      if (before && before.text === lineText) return before;
      return makeLine(encodeText(lineText), before && before.end.length > 0 ? before.end : this.lineEnd);
    });
    this.lines = old.slice(0, prefix).concat(replacement, old.slice(old.length - suffix));
    if (suffix === 0) this.endLastLine();
    this.mendEnds();
    this.revision = ++lastRevision;
    return true;
  }

  /**
   * Replaces `count` lines from `index` (0-based) with lines of the given
   * bytes. A replaced line keeps its line end; inserted lines get the
   * file's. Inserting at this.lines.length appends after the last line.
   * @param {number} index
   * @param {number} count
   * @param {Uint8Array[]} contents
   */
  splice(index, count, contents) {
    const removed = this.lines.slice(index, index + count);
    const added = contents.map((bytes, j) => {
      const before = removed[j];
      return makeLine(bytes, before && before.end.length > 0 ? before.end : this.lineEnd);
    });
    const throughTheEnd = index + count >= this.lines.length;
    this.lines.splice(index, count, ...added);
    if (throughTheEnd && added.length > 0) this.endLastLine();
    this.mendEnds();
    this.revision = ++lastRevision;
  }

  // The last line of the file has no line end.
  endLastLine() {
    const last = this.lines.length - 1;
    if (last >= 0 && this.lines[last].end.length > 0) this.lines[last] = withEnd(this.lines[last], kNoEnd);
  }

  /**
   * Swaps two whole lines, bytes and all, keeping the line ends in place.
   * @param {number} a
   * @param {number} b
   */
  swap(a, b) {
    const first = this.lines[a];
    const second = this.lines[b];
    this.lines[a] = withEnd(second, first.end);
    this.lines[b] = withEnd(first, second.end);
    this.mendEnds();
    this.revision = ++lastRevision;
  }

  // Every line but the last ends in a line end, and the last has none.
  mendEnds() {
    const lines = this.lines;
    if (lines.length === 0) lines.push(makeLine(new Uint8Array(0), kNoEnd));
    for (let i = 0; i + 1 < lines.length; ++i) {
      if (lines[i].end.length === 0) lines[i] = withEnd(lines[i], this.lineEnd);
    }
    const last = lines[lines.length - 1];
    if (last.end.length > 0) lines.push(makeLine(new Uint8Array(0), kNoEnd));
  }

  /**
   * The bytes the editor cannot show as they are, by kind, with their lines.
   * @returns {HiddenBytes[]}
   */
  hiddenBytes() {
    /** @type {Map<HiddenKind, number[]>} */
    const found = new Map();
    const note = (/** @type {HiddenKind} */ kind, /** @type {number} */ line) => {
      const lines = found.get(kind) || [];
      if (lines[lines.length - 1] !== line) lines.push(line);
      found.set(kind, lines);
    };
    if (this.bom) note('bom', 1);
    this.lines.forEach((line, index) => {
      const bytes = lineBytes(line);
      for (let i = 0; i < bytes.length;) {
        const b = bytes[i];
        if (b === 0x0d) note('cr', index + 1);
        else if (b === 0x00) note('nul', index + 1);
        else if ((b < 0x20 && b !== 0x09) || b === 0x7f) note('control', index + 1);
        if (b < 0x80) {
          ++i;
          continue;
        }
        const length = utf8Length(bytes, i);
        if (length === 0) note('invalid', index + 1);
        i += Math.max(length, 1);
      }
    });
    /** @type {HiddenKind[]} */
    const order = ['bom', 'cr', 'nul', 'control', 'invalid'];
    return order.filter((kind) => found.has(kind))
      .map((kind) => ({ kind, lines: /** @type {number[]} */ (found.get(kind)) }));
  }

  /**
   * Removes what the editor cannot show: the byte-order mark, NULs, other
   * control bytes and bytes that are not UTF-8; a carriage return that does
   * not end a line becomes a line end, as it was meant on the systems that
   * wrote it.
   */
  removeHiddenBytes() {
    this.bom = false;
    /** @type {DocLine[]} */
    const lines = [];
    for (const line of this.lines) {
      /** @type {number[][]} */
      const pieces = [[]];
      const bytes = lineBytes(line);
      for (let i = 0; i < bytes.length;) {
        const b = bytes[i];
        if (b === 0x0d) {
          pieces.push([]);
          ++i;
        } else if (b < 0x80) {
          if ((b >= 0x20 && b !== 0x7f) || b === 0x09) pieces[pieces.length - 1].push(b);
          ++i;
        } else {
          const length = utf8Length(bytes, i);
          for (let k = 0; k < length; ++k) pieces[pieces.length - 1].push(bytes[i + k]);
          i += Math.max(length, 1);
        }
      }
      pieces.forEach((piece, k) => {
        lines.push(makeLine(Uint8Array.from(piece), k + 1 < pieces.length ? this.lineEnd : line.end));
      });
    }
    this.lines = lines;
    this.mendEnds();
    this.revision = ++lastRevision;
  }
}
