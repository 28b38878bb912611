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
  const modifier = MODIFIERS.find((m) => m.codes.includes(code));
  return modifier ? modifier.bit : 0;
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

/**
 * The recorder panel of the page: its text, the region that records (an
 * application, so that a screen reader in browse mode passes the keys on)
 * and its Stop button. One recording at a time.
 */
export class RecorderPanel {
  /**
   * @param {HTMLElement} panel  holds #recorder-area, #recorder-stop and #recorder-text
   * @param {(text: string) => void} announce
   */
  constructor(panel, announce) {
    this.panel = panel;
    this.announce = announce;
    /** @type {KeyRecorder | null} */
    this.recording = null;
    /** @type {(() => boolean) | null} whether what it records into is still there */
    this.targetThere = null;
  }

  /** Whether keys are being recorded. */
  get active() {
    return !!this.recording && this.recording.active;
  }

  /**
   * Shows the panel and records in its region; a recording under way ends first.
   * @param {string} text  what it records, and how
   * @param {boolean} several
   * @param {(key: RecordedKey) => void} onKey
   * @param {(how: 'done' | 'cancelled' | 'left' | 'gone') => void} onEnd
   * @param {() => boolean} targetThere  whether the target is still in the file
   */
  start(text, several, onKey, onEnd, targetThere) {
    const panel = this.panel;
    const area = /** @type {HTMLElement} */ (panel.querySelector('#recorder-area'));
    const stop = /** @type {HTMLButtonElement} */ (panel.querySelector('#recorder-stop'));
    const message = /** @type {HTMLElement} */ (panel.querySelector('#recorder-text'));
    this.stop('left');
    message.textContent = text;
    stop.textContent = several ? 'Stop recording' : 'Cancel recording';
    panel.hidden = false;
    // The area says its instructions as it takes the focus (its
    // description); told again in the log, they would be heard twice.
    area.focus();
    const stopByClick = () => recorder.stop(several ? 'done' : 'cancelled');
    stop.addEventListener('click', stopByClick);
    // The stop button is part of the recorder: moving to it ends nothing.
    const recorder = new KeyRecorder(area, {
      several,
      within: panel,
      onKey,
      onUnknown: () => this.announce('That key cannot be recorded here; choose it from the list.'),
      onEnd: (how) => {
        stop.removeEventListener('click', stopByClick);
        panel.hidden = true;
        this.recording = null;
        this.targetThere = null;
        if (how === 'gone') this.announce('Recording ended: what it recorded into is no longer there.');
        onEnd(how);
      },
    });
    this.recording = recorder;
    this.targetThere = targetThere;
  }

  /** @param {'done' | 'cancelled' | 'left' | 'gone'} how */
  stop(how) {
    if (this.recording) this.recording.stop(how);
  }

  /** Ends the recording when what it records into is gone. */
  stopIfGone() {
    if (this.recording && this.targetThere && !this.targetThere()) this.recording.stop('gone');
  }
}
