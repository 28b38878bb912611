// Keys chosen by pressing them. Recording happens only in a recorder the
// user has started, on the control that started it: the key pressed gives
// the code (by position, KeyboardEvent.code), and Ctrl, Shift, Alt and the
// Windows/Command key held with it give the modifiers; a modifier pressed
// and released alone records that modifier key itself. Escape stops, and
// Tab is never taken: it moves on as everywhere, and ends the recording.

import { MODIFIERS, usageOfCode } from './keys.js';

/**
 * A recorded key: its code and the modifier bits held with it.
 * @typedef {object} RecordedKey
 * @property {number} usage
 * @property {number} combination
 */

/**
 * The modifier bits an event says are held.
 * @param {{ctrlKey: boolean, shiftKey: boolean, altKey: boolean, metaKey: boolean}} event
 */
export function heldModifiers(event) {
  const held = [event.ctrlKey, event.shiftKey, event.altKey, event.metaKey];
  return MODIFIERS.reduce((bits, modifier, i) => (held[i] ? bits | modifier.bit : bits), 0);
}

/**
 * The modifier bit of a modifier key's own code, or 0 for any other key.
 * @param {string} code  KeyboardEvent.code
 */
export function modifierBitOf(code) {
  if (/^Control(Left|Right)$/.test(code)) return 0x01;
  if (/^Shift(Left|Right)$/.test(code)) return 0x02;
  if (/^Alt(Left|Right)$/.test(code)) return 0x04;
  if (/^(Meta|OS)(Left|Right)$/.test(code)) return 0x08;
  return 0;
}

/**
 * What a recorder makes of key events, apart from the page: fed keydown and
 * keyup events, it tells what each one records.
 */
export class KeyReader {
  constructor() {
    /** @type {string} the modifier pressed last, while no other key came */
    this.lonelyModifier = '';
  }

  /**
   * @param {{code: string, repeat?: boolean, ctrlKey: boolean, shiftKey: boolean,
   *          altKey: boolean, metaKey: boolean}} event
   * @returns {RecordedKey | 'unknown' | null}  a key; 'unknown' for a key
   *   that has no code here; null for nothing yet
   */
  keyDown(event) {
    if (event.repeat) return null;
    if (modifierBitOf(event.code) !== 0) {
      this.lonelyModifier = event.code;
      return null;
    }
    this.lonelyModifier = '';
    const usage = usageOfCode(event.code);
    if (usage === undefined) return 'unknown';
    return { usage, combination: heldModifiers(event) };
  }

  /**
   * @param {{code: string, ctrlKey: boolean, shiftKey: boolean, altKey: boolean,
   *          metaKey: boolean}} event
   * @returns {RecordedKey | null}
   */
  keyUp(event) {
    if (event.code !== this.lonelyModifier) return null;
    this.lonelyModifier = '';
    const usage = usageOfCode(event.code);
    if (usage === undefined) return null;
    // The key itself, with the other modifiers still held (not its own bit).
    return { usage, combination: heldModifiers(event) & ~modifierBitOf(event.code) };
  }
}

/**
 * @typedef {object} RecorderOptions
 * @property {(key: RecordedKey) => void} onKey
 * @property {(how: 'done' | 'cancelled' | 'left' | 'gone') => void} onEnd
 *   done: recorded (or stopped after several); cancelled: Escape; left: the
 *   focus went elsewhere; gone: stopped because its target is no longer there
 * @property {() => void} [onUnknown]  a key that cannot be recorded
 * @property {boolean} [several]  record keys until stopped, not just one
 * @property {HTMLElement} [within]  the recorder's panel: the focus moving
 *   inside it (to its Stop button) does not end the recording
 */

/** A recorder on one control, which has the focus while it records. */
export class KeyRecorder {
  /**
   * @param {HTMLElement} control
   * @param {RecorderOptions} options
   */
  constructor(control, options) {
    this.control = control;
    this.options = options;
    this.reader = new KeyReader();
    this.active = true;
    /** @param {KeyboardEvent} event */
    this.down = (event) => this.handleDown(event);
    /** @param {KeyboardEvent} event */
    this.up = (event) => this.handleUp(event);
    /** @param {FocusEvent} event */
    this.blur = (event) => {
      const to = /** @type {Node | null} */ (event.relatedTarget);
      if (to && options.within && options.within.contains(to) && to !== control) return;
      this.stop('left');
    };
    control.addEventListener('keydown', this.down);
    control.addEventListener('keyup', this.up);
    control.addEventListener('blur', this.blur);
  }

  /** @param {KeyboardEvent} event */
  handleDown(event) {
    if (event.key === 'Tab' || event.code === 'Tab') {
      // Not taken: focus moves on, and the blur ends the recording.
      return;
    }
    event.preventDefault();
    event.stopPropagation();
    if (event.key === 'Escape' || event.code === 'Escape') {
      this.stop(this.options.several ? 'done' : 'cancelled');
      return;
    }
    const key = this.reader.keyDown(event);
    if (key === 'unknown') {
      if (this.options.onUnknown) this.options.onUnknown();
    } else if (key) {
      this.deliver(key);
    }
  }

  /** @param {KeyboardEvent} event */
  handleUp(event) {
    if (event.key === 'Tab' || event.code === 'Tab') return;
    event.preventDefault();
    const key = this.reader.keyUp(event);
    if (key) this.deliver(key);
  }

  /** @param {RecordedKey} key */
  deliver(key) {
    if (!this.active) return;
    if (!this.options.several) this.detach();
    this.options.onKey(key);
    if (!this.options.several) this.options.onEnd('done');
  }

  /** @param {'done' | 'cancelled' | 'left' | 'gone'} how */
  stop(how) {
    if (!this.active) return;
    this.detach();
    this.options.onEnd(how);
  }

  detach() {
    this.active = false;
    this.control.removeEventListener('keydown', this.down);
    this.control.removeEventListener('keyup', this.up);
    this.control.removeEventListener('blur', this.blur);
  }
}
