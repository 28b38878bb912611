// The "Try your pedals" panel: an area the user focuses and then presses
// the pedals into. It shows each key and mouse event as it arrives, and,
// once a sequence has ended, which switch of the file sends it
// (tryout_match.js). It only reads: the document is never changed by it.
// Tab is never taken and leaves the area as everywhere; Escape moves the
// focus to the button that started trying. Leaving the area ends trying.

import { usageOfCode } from './keys.js';
import { ArrivalReader, definitionsOf, kSequenceEndMs, keptKeys, matchSequence } from './tryout_match.js';

/** @typedef {import('./core.js').Description} Description */

// What the lists keep; older entries give way.
const kLogEntries = 60;
const kArrivalEntries = 100;

/**
 * @typedef {object} TryPanelOptions
 * @property {(text: string) => void} announce  tells screen readers, once
 */

export class TryPanel {
  /**
   * @param {HTMLElement} root  the panel's section, with the elements of index.html
   * @param {TryPanelOptions} options
   */
  constructor(root, options) {
    /** @param {string} id */
    const find = (id) => /** @type {HTMLElement} */ (root.querySelector(`#${id}`));
    this.options = options;
    this.area = find('try-area');
    this.state = find('try-state');
    this.start = /** @type {HTMLButtonElement} */ (find('try-start'));
    this.log = find('try-log');
    this.arrivals = find('try-arrivals');
    this.kept = find('try-kept');
    this.keptList = find('try-kept-list');
    this.reader = new ArrivalReader();
    this.definitions = definitionsOf(null);
    this.described = false;
    this.timer = 0;

    // A press on "Stop trying" must not move the focus out first, or the
    // click would find trying stopped and start it again.
    this.start.addEventListener('mousedown', (event) => {
      if (this.trying()) event.preventDefault();
    });
    this.start.addEventListener('click', () => {
      if (this.trying()) this.start.focus();
      else this.area.focus();
    });
    find('try-clear').addEventListener('click', () => {
      this.log.replaceChildren();
      this.arrivals.replaceChildren();
    });
    this.area.addEventListener('focus', () => this.showState());
    this.area.addEventListener('blur', () => {
      this.finish(this.reader.flush());
      this.showState();
    });
    this.area.addEventListener('keydown', (event) => this.keyDown(event));
    this.area.addEventListener('keyup', (event) => this.keyUp(event));
    this.area.addEventListener('mousedown', (event) => this.buttonDown(event));
    this.area.addEventListener('mouseup', (event) => this.buttonUp(event));
    // The right button's menu and the middle button's paste or scrolling.
    this.area.addEventListener('contextmenu', (event) => event.preventDefault());
    this.area.addEventListener('auxclick', (event) => event.preventDefault());
    this.showState();
  }

  /**
   * The file to match arrivals against; null when there is none.
   * @param {Description | null} description
   */
  setDescription(description) {
    this.definitions = definitionsOf(description);
    this.described = description !== null;
    const lines = keptKeys(this.definitions);
    this.kept.hidden = lines.length === 0;
    this.keptList.replaceChildren(...lines.map((line) => {
      const item = document.createElement('li');
      item.textContent = line;
      return item;
    }));
  }

  trying() {
    return document.activeElement === this.area;
  }

  showState() {
    const on = this.trying();
    this.start.textContent = on ? 'Stop trying' : 'Start trying';
    this.state.textContent = on
      ? 'Trying: press a pedal.'
      : 'Not trying. Choose "Start trying", or click here.';
    this.area.classList.toggle('trying', on);
  }

  /** @param {KeyboardEvent} event */
  keyDown(event) {
    if (event.key === 'Tab' || event.code === 'Tab') return;
    if (event.key === 'Escape' || event.code === 'Escape') {
      event.preventDefault();
      this.start.focus();
      return;
    }
    if (usageOfCode(event.code) !== undefined) {
      event.preventDefault();
      event.stopPropagation();
    }
    this.note(this.reader.keyDown(event, event.timeStamp));
  }

  /** @param {KeyboardEvent} event */
  keyUp(event) {
    if (usageOfCode(event.code) === undefined || event.code === 'Tab') return;
    event.preventDefault();
    event.stopPropagation();
    this.note(this.reader.keyUp(event, event.timeStamp));
  }

  /** @param {MouseEvent} event */
  buttonDown(event) {
    // The press that focuses the area starts trying; it is not a pedal's.
    if (!this.trying()) return;
    event.preventDefault();
    this.note(this.reader.buttonDown(event, event.timeStamp));
  }

  /** @param {MouseEvent} event */
  buttonUp(event) {
    if (!this.trying()) return;
    this.note(this.reader.buttonUp(event, event.timeStamp));
  }

  /**
   * Shows an event in words, and waits for the end of the sequence.
   * @param {string | null} words
   */
  note(words) {
    if (words === null) return;
    append(this.log, words, kLogEntries);
    this.waitForEnd(kSequenceEndMs);
  }

  /** @param {number} delay */
  waitForEnd(delay) {
    clearTimeout(this.timer);
    if (this.reader.holding()) return;
    this.timer = window.setTimeout(() => {
      const strokes = this.reader.takeSequence(performance.now());
      if (strokes) this.finish(strokes);
      else if (this.reader.strokes.length > 0) this.waitForEnd(50);
    }, delay);
  }

  /**
   * Matches an ended sequence, shows it, and tells it once.
   * @param {import('./tryout_match.js').Stroke[]} strokes
   */
  finish(strokes) {
    clearTimeout(this.timer);
    if (strokes.length === 0) return;
    const arrivals = matchSequence(strokes, this.definitions, this.described);
    for (const arrival of arrivals) append(this.arrivals, arrival.text, kArrivalEntries);
    this.options.announce(arrivals.map((arrival) => arrival.text).join(' '));
  }
}

/**
 * Adds an item to a list, dropping the oldest beyond `limit`.
 * @param {HTMLElement} list
 * @param {string} text
 * @param {number} limit
 */
function append(list, text, limit) {
  const item = document.createElement('li');
  item.textContent = text;
  list.append(item);
  while (list.children.length > limit) list.firstElementChild?.remove();
}
