// "Your foot switches": the loads the page keeps (records.js), newest first,
// each with "Open this file" and "Forget", and what keeps the storage from
// working, in words.

import {
  addRecord, forget, kMaxKeptFileBytes, openStorage, problemText, readRecords, recordTag, recordTitle,
} from './records.js';

/** @typedef {import('./records.js').LoadRecord} LoadRecord */
/** @typedef {import('./records.js').StorageProblem} StorageProblem */

/**
 * @typedef {object} RecordsOptions
 * @property {() => Storage} storage  the browser's storage; may throw
 * @property {(record: LoadRecord) => void} open  opens the record's bytes as the document
 * @property {(text: string) => void} announce
 */

/**
 * @param {string} tag
 * @param {string} [className]
 * @param {string} [text]
 */
function element(tag, className, text) {
  const made = document.createElement(tag);
  if (className) made.className = className;
  if (text !== undefined) made.textContent = text;
  return made;
}

/**
 * A button whose visible words are followed by hidden ones that tell it
 * from the others of its kind.
 * @param {string} words
 * @param {string} tag
 */
function button(words, tag) {
  const made = /** @type {HTMLButtonElement} */ (element('button'));
  made.type = 'button';
  made.append(words, element('span', 'visually-hidden', ` (${tag})`));
  return made;
}

export class RecordsView {
  /**
   * @param {HTMLElement} heading  takes the focus when the last record is forgotten
   * @param {HTMLElement} list  the list the records go into
   * @param {HTMLElement} notice  where storage problems and unreadable records are told
   * @param {RecordsOptions} options
   */
  constructor(heading, list, notice, options) {
    this.heading = heading;
    this.list = list;
    this.notice = notice;
    this.options = options;
    /** @type {string} what went wrong the last time something was kept or forgotten */
    this.lastProblem = '';
  }

  /**
   * Reads the records and draws them.
   * @param {string} [focusId]  the record whose "Open this file" takes the focus
   */
  refresh(focusId) {
    const { storage, problem } = openStorage(this.options.storage);
    const reading = storage ? readRecords(storage) : { records: [], unreadable: [], problem };
    const items = reading.records.map((record) => this.item(record));
    if (items.length === 0) {
      items.push(element('li', 'hint', 'No loads are kept yet.'));
    }
    this.list.replaceChildren(...items);
    /** @type {(string | Node)[]} */
    const notes = [];
    // A storage that cannot be read says so once, whatever was tried.
    if (reading.problem) {
      notes.push(element('p', '', problemText(reading.problem, 'read')));
    } else if (this.lastProblem) {
      notes.push(element('p', '', this.lastProblem));
    }
    if (reading.unreadable.length > 0) {
      const count = reading.unreadable.length;
      const forgetThem = element('button', '', count === 1 ? 'Forget it' : 'Forget them');
      forgetThem.setAttribute('type', 'button');
      forgetThem.dataset.action = 'forget-unreadable';
      notes.push(element('p', '', `${count === 1 ? 'One kept load' : `${count} kept loads`} could ` +
        `not be read (damaged, or kept by another version of this page) and ${count === 1 ? 'is' : 'are'} ` +
        'left out.'), forgetThem);
    }
    this.notice.replaceChildren(...notes);
    this.notice.hidden = notes.length === 0;
    if (focusId !== undefined) {
      const target = /** @type {HTMLElement | null} */ (this.list.querySelector(`[data-id="${focusId}"]`) ||
        this.list.querySelector('button'));
      (target || this.heading).focus();
    }
  }

  /** @param {LoadRecord} record */
  item(record) {
    const item = element('li', 'record');
    const title = element('p', '', recordTitle(record));
    item.append(title);
    const tag = recordTag(record);
    if (record.bytes) {
      const open = button('Open this file', tag);
      open.dataset.action = 'open';
      open.dataset.id = record.id;
      item.append(open);
    } else {
      item.append(element('p', 'hint', `The file (${record.size.toLocaleString('en')} bytes) was ` +
        `larger than the ${kMaxKeptFileBytes / 1024} KiB kept of a file here, so only its name is kept.`));
    }
    const forgetButton = button('Forget', tag);
    forgetButton.dataset.action = 'forget';
    forgetButton.dataset.id = record.id;
    item.append(forgetButton);
    return item;
  }

  /**
   * Keeps a load that ended with LOAD END. A storage that fails is told in
   * the section; it never fails the load.
   * @param {{productName: string, vendorId: number, productId: number, name: string,
   *          bytes: Uint8Array}} load
   * @param {number} now
   */
  add(load, now) {
    const { storage, problem } = openStorage(this.options.storage);
    const answer = storage ? addRecord(storage, load, now) : { record: null, problem };
    this.lastProblem = answer.problem ? problemText(answer.problem, 'add') : '';
    this.refresh();
  }

  /**
   * A click in the list or the notice.
   * @param {Event} event
   */
  click(event) {
    const target = /** @type {HTMLElement} */ (event.target);
    const clicked = /** @type {HTMLElement | null} */ (target.closest('button[data-action]'));
    if (!clicked) return;
    const action = clicked.dataset.action;
    const { storage, problem } = openStorage(this.options.storage);
    if (!storage) {
      this.lastProblem = problemText(problem, action === 'open' ? 'read' : 'forget');
      this.refresh();
      return;
    }
    const reading = readRecords(storage);
    if (action === 'forget-unreadable') {
      this.finishForget(forget(storage, reading.unreadable), 'The loads that could not be read are forgotten.');
      return;
    }
    const index = reading.records.findIndex((r) => r.id === clicked.dataset.id);
    const record = reading.records[index];
    if (!record) {
      // Forgotten meanwhile, in another tab of the page.
      this.refresh('');
      return;
    }
    if (action === 'open') {
      this.options.open(record);
    } else if (action === 'forget') {
      const next = reading.records[index + 1] || reading.records[index - 1];
      this.finishForget(forget(storage, [record.id]), `Forgotten: ${recordTitle(record)}.`,
        next ? next.id : '');
    }
  }

  /**
   * @param {StorageProblem} problem
   * @param {string} said
   * @param {string} [focusId]
   */
  finishForget(problem, said, focusId = '') {
    this.lastProblem = problem ? problemText(problem, 'forget') : '';
    this.refresh(focusId);
    this.options.announce(problem ? this.lastProblem : said);
  }
}
