// What the page tells screen readers, in turn. Each announcement is a new
// entry of a log region, so that none replaces another before it was read:
// an edit's message, then the warnings the edit caused, in that order.

const kKept = 4;

export class Announcer {
  /** @param {HTMLElement} region  a live region with role="log" */
  constructor(region) {
    this.region = region;
  }

  /**
   * Tells screen readers, once; the same text again is told again.
   * @param {string} text
   */
  say(text) {
    if (!text) return;
    const entry = document.createElement('p');
    entry.textContent = text;
    this.region.append(entry);
    // The log keeps only the last few: screen readers read what is added.
    while (this.region.childElementCount > kKept) this.region.firstElementChild?.remove();
  }

  /** The last thing told, for whoever checks. */
  get last() {
    const entry = this.region.lastElementChild;
    return entry ? entry.textContent || '' : '';
  }
}
