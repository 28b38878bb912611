// The output of a run: fsprog's text, with the line of the definition file
// that each output line comes from beside it. A listing of up to
// kWholeLines lines is in the page whole, so that the browser's own find
// works on it; a longer one is drawn for the lines in view only, which
// keeps the page responsive, and is searched with the page's own find.

import { Gutter } from './gutter.js';

/** Listings up to this many lines are laid out whole. */
const kWholeLines = 5000;
// Lines drawn above and below the view, so that scrolling shows text at once.
const kOverscan = 40;

/**
 * @param {Int32Array} marks  pairs: output offset, line of the file (0: none)
 * @param {number} offset
 * @returns {number} the line of the last mark at or before offset, 0 for none
 */
export function lineAt(marks, offset) {
  let low = 0;
  let high = marks.length / 2;  // marks[2 * (high - 1)] <= offset < marks[2 * high]
  while (low < high) {
    const middle = (low + high) >> 1;
    if (marks[2 * middle] <= offset) low = middle + 1;
    else high = middle;
  }
  return low === 0 ? 0 : marks[2 * (low - 1) + 1];
}

/**
 * The offsets at which the text's lines begin; a last line feed ends the
 * last line rather than starting an empty one.
 * @param {string} text
 */
export function lineStarts(text) {
  /** @type {number[]} */
  const starts = [0];
  for (let at = text.indexOf('\n'); at >= 0 && at + 1 < text.length; at = text.indexOf('\n', at + 1)) {
    starts.push(at + 1);
  }
  return Uint32Array.from(starts);
}

export class Listing {
  /**
   * @param {HTMLElement} scroller  the scrolling box of the output
   * @param {HTMLElement} gutterElement
   */
  constructor(scroller, gutterElement) {
    this.scroller = scroller;
    this.body = document.createElement('div');
    this.body.className = 'listing-body';
    this.pre = document.createElement('pre');
    this.pre.className = 'listing-lines';
    this.body.appendChild(this.pre);
    scroller.appendChild(this.body);
    this.gutter = new Gutter(gutterElement, scroller);
    this.text = '';
    /** @type {Uint32Array} */
    this.starts = new Uint32Array(1);
    /** @type {Int32Array} */
    this.marks = new Int32Array(0);
    this.first = 0;
    this.end = 0;
    this.pending = false;
    /** @type {number} the output line a find went to, -1 for none */
    this.found = -1;
    scroller.addEventListener('scroll', () => this.drawSoon());
    window.addEventListener('resize', () => this.drawSoon());
  }

  /** The number of output lines shown. */
  get lineCount() {
    return this.text === '' ? 0 : this.starts.length;
  }

  /**
   * Shows a run's whole output.
   * @param {string} text
   * @param {Int32Array} marks
   */
  show(text, marks) {
    this.text = text;
    this.marks = marks;
    this.starts = lineStarts(text);
    this.found = -1;
    this.scroller.dataset.lineCount = String(this.lineCount);
    const whole = this.lineCount <= kWholeLines;
    this.scroller.classList.toggle('windowed', !whole);
    if (whole) {
      this.body.style.height = '';
      this.pre.style.transform = '';
      this.pre.textContent = text;
      this.first = 0;
      this.end = this.lineCount;
    } else {
      this.body.style.height = `${this.lineCount * this.lineHeight()}px`;
      this.first = this.end = 0;
      this.draw();
    }
    this.gutter.set(this.lineCount, (i) => {
      const line = lineAt(marks, this.starts[i]);
      return line > 0 ? String(line) : '';
    });
  }

  lineHeight() {
    return parseFloat(getComputedStyle(this.pre).lineHeight) || 21;
  }

  drawSoon() {
    if (this.pending || this.lineCount <= kWholeLines) return;
    this.pending = true;
    requestAnimationFrame(() => {
      this.pending = false;
      this.draw();
    });
  }

  // Draws the lines in view, and some around them.
  draw() {
    const lineHeight = this.lineHeight();
    const top = Math.max(0, this.scroller.scrollTop - parseFloat(getComputedStyle(this.scroller).paddingTop));
    const first = Math.max(0, Math.floor(top / lineHeight) - kOverscan);
    const end = Math.min(this.lineCount,
      Math.ceil((top + this.scroller.clientHeight) / lineHeight) + kOverscan);
    if (first === this.first && end === this.end && this.pre.textContent !== '') return;
    this.first = first;
    this.end = end;
    const from = this.starts[first];
    const to = end < this.lineCount ? this.starts[end] : this.text.length;
    this.pre.textContent = this.text.slice(from, to);
    this.pre.style.transform = `translateY(${first * lineHeight}px)`;
  }

  /**
   * Finds the next (or previous) output line holding `query`, ignoring
   * case, after the line found last, and scrolls it into view.
   * @param {string} query
   * @param {boolean} backwards
   * @returns {{line: number, fileLine: number, index: number, total: number} | null}
   */
  find(query, backwards) {
    if (query === '' || this.lineCount === 0) return null;
    const needle = query.toLowerCase();
    const haystack = this.text.toLowerCase();
    /** @type {number[]} output lines that hold the query, each once */
    const hits = [];
    for (let at = haystack.indexOf(needle); at >= 0; at = haystack.indexOf(needle, at + 1)) {
      const line = this.lineOfOffset(at);
      if (hits[hits.length - 1] !== line) hits.push(line);
    }
    if (hits.length === 0) return null;
    let index = backwards ? hits.length - 1 : 0;
    for (let i = 0; i < hits.length; ++i) {
      if (backwards ? hits[hits.length - 1 - i] < this.found : hits[i] > this.found) {
        index = backwards ? hits.length - 1 - i : i;
        break;
      }
    }
    this.found = hits[index];
    this.scrollToLine(this.found);
    return {
      line: this.found, fileLine: lineAt(this.marks, this.starts[this.found]),
      index: index + 1, total: hits.length,
    };
  }

  /** @param {number} offset */
  lineOfOffset(offset) {
    let low = 0;
    let high = this.starts.length;
    while (low < high) {
      const middle = (low + high) >> 1;
      if (this.starts[middle] <= offset) low = middle + 1;
      else high = middle;
    }
    return low - 1;
  }

  /** @param {number} line */
  scrollToLine(line) {
    const lineHeight = this.lineHeight();
    this.scroller.scrollTop = Math.max(0, line * lineHeight - this.scroller.clientHeight / 3);
    this.draw();
    this.scroller.style.setProperty('--found-top', `${line * lineHeight}px`);
    this.scroller.classList.add('has-found');
  }

  clearFound() {
    this.found = -1;
    this.scroller.classList.remove('has-found');
  }
}
