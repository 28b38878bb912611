// Keys chosen by name: a searchable list of the whole key table, for the
// keys a browser cannot record (F13 to F24, international keys, keypad keys
// on a laptop, Tab) and the mouse buttons and pauses. A modal dialog with a
// search field that filters the list (the ARIA combobox pattern): arrows
// move through the list, Enter takes the key, Escape closes.

import { KEYS } from './keys.js';

/** @typedef {import('./keys.js').KeyEntry} KeyEntry */

/**
 * The keys whose name, code, CODE word or group hold every word of the
 * query; an exact name or hex code first.
 * @param {string} query
 * @param {(entry: Readonly<KeyEntry>) => string} [layoutText]  what this keyboard shows
 * @returns {Readonly<KeyEntry>[]}
 */
export function searchKeys(query, layoutText = () => '') {
  const words = query.toLowerCase().split(/\s+/).filter((w) => w !== '');
  if (words.length === 0) return [...KEYS];
  const found = KEYS.filter((entry) => {
    const hex = entry.usage.toString(16).padStart(2, '0');
    const haystack = [entry.name, entry.group, entry.word || '', hex, '0x' + hex, layoutText(entry)]
      .join(' ').toLowerCase();
    return words.every((word) => haystack.includes(word));
  });
  const exact = (/** @type {Readonly<KeyEntry>} */ entry) => {
    const hex = entry.usage.toString(16).padStart(2, '0');
    const q = query.trim().toLowerCase();
    return entry.name.toLowerCase() === q || hex === q || '0x' + hex === q ||
      (entry.word || '').toLowerCase() === q || layoutText(entry).toLowerCase() === q;
  };
  return [...found.filter(exact), ...found.filter((entry) => !exact(entry))];
}

export class KeyPicker {
  /**
   * @param {HTMLDialogElement} dialog  holds #key-search, #key-list, #key-picker-title
   * @param {(entry: Readonly<KeyEntry>) => string} layoutText
   */
  constructor(dialog, layoutText) {
    this.dialog = dialog;
    this.layoutText = layoutText;
    this.search = /** @type {HTMLInputElement} */ (dialog.querySelector('#key-search'));
    this.list = /** @type {HTMLElement} */ (dialog.querySelector('#key-list'));
    this.title = /** @type {HTMLElement} */ (dialog.querySelector('#key-picker-title'));
    this.count = /** @type {HTMLElement} */ (dialog.querySelector('#key-count'));
    /** @type {Readonly<KeyEntry>[]} */
    this.shown = [];
    this.active = 0;
    /** @type {((usage: number) => void) | null} */
    this.onPick = null;
    /** @type {(() => void) | null} */
    this.onClose = null;
    this.search.addEventListener('input', () => this.filter(0));
    this.search.addEventListener('keydown', (event) => this.key(event));
    this.list.addEventListener('click', (event) => {
      const option = /** @type {HTMLElement} */ (event.target).closest('[role="option"]');
      if (option) this.pick(Number(/** @type {HTMLElement} */ (option).dataset.index));
    });
    dialog.addEventListener('close', () => {
      const done = this.onClose;
      this.onPick = this.onClose = null;
      if (done) done();
    });
    const cancel = dialog.querySelector('#key-cancel');
    if (cancel) cancel.addEventListener('click', () => dialog.close());
  }

  /**
   * Opens the list for one key.
   * @param {string} title  what the key is for ("Key for FS2 when pressed")
   * @param {number | null} current  the key it has now, shown first as the active option
   * @param {(usage: number) => void} onPick
   * @param {() => void} onClose  after a pick or a cancel, to put the focus back
   */
  open(title, current, onPick, onClose) {
    this.title.textContent = title;
    this.onPick = onPick;
    this.onClose = onClose;
    this.search.value = '';
    const index = KEYS.findIndex((entry) => entry.usage === current);
    this.dialog.showModal();
    this.filter(index >= 0 ? index : 0);
    this.search.focus();
  }

  /** Closes the list without a pick, when what it was opened for is gone. */
  cancel() {
    if (this.dialog.open) this.dialog.close();
  }

  /** @param {number} active */
  filter(active) {
    this.shown = searchKeys(this.search.value, this.layoutText);
    this.active = Math.min(active, Math.max(0, this.shown.length - 1));
    const items = this.shown.map((entry, index) => {
      const item = document.createElement('li');
      item.setAttribute('role', 'option');
      // One id per key, whatever the filter: the active option's id never
      // stands for another key after the list changes.
      item.id = `key-option-${entry.usage.toString(16)}`;
      item.dataset.index = String(index);
      const name = document.createElement('span');
      name.className = 'key-name';
      name.textContent = entry.name;
      const code = document.createElement('span');
      code.className = 'key-code';
      code.textContent = entry.word ? `${entry.word}` : entry.usage.toString(16).toUpperCase().padStart(2, '0');
      item.append(name, ' ', code);
      const typed = this.layoutText(entry);
      if (typed) {
        const layout = document.createElement('span');
        layout.className = 'key-layout';
        layout.textContent = typed;
        item.append(' ', layout);
      }
      return item;
    });
    this.list.replaceChildren(...items);
    this.count.textContent = this.shown.length === 1 ? '1 key' : `${this.shown.length} keys`;
    this.highlight();
  }

  highlight() {
    const options = this.list.children;
    for (let i = 0; i < options.length; ++i) {
      options[i].setAttribute('aria-selected', i === this.active ? 'true' : 'false');
    }
    const activeOption = options[this.active];
    this.search.setAttribute('aria-expanded', 'true');
    if (activeOption) {
      this.search.setAttribute('aria-activedescendant', activeOption.id);
      activeOption.scrollIntoView({ block: 'nearest' });
    } else {
      this.search.removeAttribute('aria-activedescendant');
    }
  }

  /** @param {KeyboardEvent} event */
  key(event) {
    const last = this.shown.length - 1;
    /** @type {Record<string, number>} */
    const moves = { ArrowDown: 1, ArrowUp: -1, PageDown: 10, PageUp: -10 };
    if (event.key in moves) {
      this.active = Math.max(0, Math.min(last, this.active + moves[event.key]));
    } else if (event.key === 'Home' && event.ctrlKey) {
      this.active = 0;
    } else if (event.key === 'End' && event.ctrlKey) {
      this.active = last;
    } else if (event.key === 'Enter') {
      if (this.shown.length > 0) this.pick(this.active);
    } else {
      return;
    }
    event.preventDefault();
    this.highlight();
  }

  /** @param {number} index */
  pick(index) {
    const entry = this.shown[index];
    const pick = this.onPick;
    if (!entry || !pick) return;
    this.onPick = null;
    this.dialog.close();
    pick(entry.usage);
  }
}
