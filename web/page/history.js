// The changes of the file, for Undo and Redo: a list of whole states of the
// document, each with what made it, in words, and the editor's selection
// before and after it. At the sizes the page takes, whole states are simple
// and exact, and the states share the lines that did not change.
//
// Typing is grouped as editors group it. A group goes on while each change
// is of the same kind as the last (typing or deleting), starts where the
// last one left the caret, and comes less than a pause (kPauseMs) after it;
// a line end ends its group, so that one undo takes back a line and its
// end. Anything else (a paste, an edit in the view, an undo) is an entry
// of its own and ends the group.

/**
 * The editor's selection, in UTF-16 code units of its text.
 * @typedef {object} TextSelection
 * @property {number} start
 * @property {number} end
 */

/**
 * A change to record.
 * @typedef {object} Change
 * @property {string} label  what the change did, in words: "FS2 removed", "Typing"
 * @property {TextSelection} [before]  the selection before the change
 * @property {TextSelection} [after]  the selection after it
 * @property {'insert' | 'delete'} [typing]  typing that may join a group of its kind
 * @property {boolean} [lineEnd]  the typing ended a line, and with it its group
 * @property {number} [time]  when, in milliseconds; Date.now() if absent
 */

/**
 * What undo or redo puts back.
 * @template S
 * @typedef {object} Step
 * @property {S} state  the document's state to restore
 * @property {TextSelection | undefined} selection  the selection to restore
 * @property {string} label  the change undone or redone
 */

/**
 * @template S
 * @typedef {object} Entry
 * @property {S} state  the state after the change
 * @property {string} label
 * @property {TextSelection | undefined} before
 * @property {TextSelection | undefined} after
 * @property {'insert' | 'delete' | undefined} typing
 * @property {number} time
 * @property {number} size
 */

export const kPauseMs = 1000;
export const kEntryLimit = 200;

/**
 * @param {TextSelection | undefined} a
 * @param {TextSelection | undefined} b
 */
function sameSelection(a, b) {
  return !!a && !!b && a.start === b.start && a.end === b.end;
}

/** @template S */
export class History {
  /**
   * @param {S} initial  the state of the document as opened
   * @param {object} [options]
   * @param {number} [options.limit]  how many changes can be undone at most
   * @param {(state: S) => number} [options.sizeOf]  the size of a state (e.g. its lines)
   * @param {number} [options.sizeLimit]  the most the kept states may hold together;
   *     the oldest go first, and the current state always stays
   * @param {number} [options.pauseMs]  the pause that ends a group of typing
   */
  constructor(initial, options = {}) {
    this.limit = options.limit ?? kEntryLimit;
    this.sizeOf = options.sizeOf ?? (() => 0);
    this.sizeLimit = options.sizeLimit ?? Infinity;
    this.pauseMs = options.pauseMs ?? kPauseMs;
    /** @type {Entry<S>[]} */
    this.entries = [];
    this.index = 0;
    this.size = 0;
    this.open = false;
    this.reset(initial);
  }

  /**
   * Forgets every change: a new file starts here.
   * @param {S} state
   */
  reset(state) {
    const size = this.sizeOf(state);
    this.entries = [{ state, label: '', before: undefined, after: undefined, typing: undefined, time: 0, size }];
    this.index = 0;
    this.size = size;
    this.open = false;
  }

  /**
   * Records the state after a change. Typing that continues the group
   * before it replaces that group's state; anything else becomes a new
   * entry, and the changes that could be redone are gone.
   * @param {S} state
   * @param {Change} change
   */
  record(state, change) {
    const time = change.time ?? Date.now();
    const last = this.entries[this.index];
    const size = this.sizeOf(state);
    if (change.typing && this.open && last.typing === change.typing && time - last.time < this.pauseMs &&
        sameSelection(change.before, last.after)) {
      this.size += size - last.size;
      Object.assign(last, { state, after: change.after, time, size });
    } else {
      for (const dropped of this.entries.splice(this.index + 1)) this.size -= dropped.size;
      this.entries.push({
        state, label: change.label, before: change.before, after: change.after, typing: change.typing, time, size,
      });
      this.index = this.entries.length - 1;
      this.size += size;
    }
    this.trim();
    this.open = !!change.typing && !change.lineEnd;
  }

  // The oldest states go while there are too many or they hold too much.
  trim() {
    while (this.index > 0 && (this.index > this.limit || this.size > this.sizeLimit)) {
      const dropped = /** @type {Entry<S>} */ (this.entries.shift());
      this.size -= dropped.size;
      --this.index;
    }
  }

  /** Ends the group of typing, if one is open: the next typing starts a new one. */
  seal() {
    this.open = false;
  }

  /** What Undo would undo, in words; '' when there is nothing. */
  get undoLabel() {
    return this.index > 0 ? this.entries[this.index].label : '';
  }

  /** What Redo would redo, in words; '' when there is nothing. */
  get redoLabel() {
    return this.index + 1 < this.entries.length ? this.entries[this.index + 1].label : '';
  }

  /**
   * Steps back over the last change.
   * @returns {Step<S> | null}  the state before it and the selection then; null if there is none
   */
  undo() {
    if (this.index === 0) return null;
    const undone = this.entries[this.index];
    --this.index;
    this.open = false;
    return { state: this.entries[this.index].state, selection: undone.before, label: undone.label };
  }

  /**
   * Makes the last undone change again.
   * @returns {Step<S> | null}  the state after it and the selection then; null if there is none
   */
  redo() {
    if (this.index + 1 >= this.entries.length) return null;
    ++this.index;
    this.open = false;
    const redone = this.entries[this.index];
    return { state: redone.state, selection: redone.after, label: redone.label };
  }
}
