// The question before a file with unsaved changes is replaced: a modal
// dialog that says what will be lost, with "Discard changes and open …"
// and "Keep editing" (also Escape). The focus goes back to where it was.

export class DiscardQuestion {
  /** @param {HTMLDialogElement} dialog */
  constructor(dialog) {
    this.dialog = dialog;
    this.title = /** @type {HTMLElement} */ (dialog.querySelector('#discard-title'));
    this.text = /** @type {HTMLElement} */ (dialog.querySelector('#discard-text'));
    this.discard = /** @type {HTMLButtonElement} */ (dialog.querySelector('#discard-open'));
    this.keep = /** @type {HTMLButtonElement} */ (dialog.querySelector('#discard-keep'));
    this.discard.addEventListener('click', () => dialog.close('discard'));
    this.keep.addEventListener('click', () => dialog.close('keep'));
  }

  /**
   * Asks whether to discard the changes to `current` and open `next`.
   * Resolves to true for "discard", false for "keep editing" or Escape, and
   * false at once while the question is already open.
   * @param {string} current  the name of the file with the changes
   * @param {string} next  the name of the file that would replace it
   * @returns {Promise<boolean>}
   */
  ask(current, next) {
    const dialog = this.dialog;
    if (dialog.open) return Promise.resolve(false);
    const back = /** @type {HTMLElement | null} */ (document.activeElement);
    this.title.textContent = `${current} has unsaved changes`;
    this.text.textContent = `Opening ${next} replaces ${current} in the editor. The changes made since ` +
      `${current} was opened or last saved will be lost, and Undo cannot bring them back. ` +
      'To keep them, choose Keep editing and Save first.';
    this.discard.textContent = `Discard changes and open ${next}`;
    dialog.returnValue = '';
    dialog.showModal();
    this.keep.focus();
    return new Promise((resolve) => {
      dialog.addEventListener('close', () => {
        if (back && back.isConnected) back.focus();
        resolve(dialog.returnValue === 'discard');
      }, { once: true });
    });
  }
}
