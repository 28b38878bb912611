// Undo, redo and unsaved changes as a user meets them: typing and edits in
// the view undone with the keys to the exact bytes of a file the editor
// cannot show whole, redone with both keys, the buttons' names and what
// screen readers are told; the editor's own undo never runs; a file with
// unsaved changes is not replaced or left without asking; axe-core with
// Undo enabled and with the question open.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import * as h from './harness.mjs';

const suite = h.servePageInBrowser();
let work;
before(() => {
  work = mkdtempSync(join(tmpdir(), 'fsprog-history-'));
});
after(() => rmSync(work, { recursive: true, force: true }));

// The example with CRLF line ends, a byte-order mark, a NUL and a byte that
// is not UTF-8 in comments, and FS1 defined again at the end.
function awkwardExample() {
  const example = readFileSync(join(h.sourceDir, 'examples/TolvarCode.txt'), 'latin1')
    .replace('; FS1 holds', '; FS1\x00 holds').replace('; FS3 clicks', '; FS3 cl\xefcks')
    .replace(/\n/g, '\r\n');
  return Buffer.from(`\xef\xbb\xbf${example}FS1 KEY STATE CODE=E5\r\n`, 'latin1');
}

const buttonNames = (page) => page.evaluate(() => ['undo', 'redo'].map((id) => {
  const button = document.getElementById(id);
  return `${button.textContent}${button.disabled ? ' (disabled)' : ''}`;
}));
const fileHeading = (page) => page.$eval('#editor-heading', (e) => e.textContent);

// Keeps what the page tells screen readers in window.announced.
function watchAnnouncements() {
  window.announced = [];
  document.addEventListener('DOMContentLoaded', () => {
    const region = document.getElementById('announcer');
    new MutationObserver((changes) => {
      for (const change of changes) for (const node of change.addedNodes) window.announced.push(node.textContent);
    }).observe(region, { childList: true });
  });
}
// What the page announces after `action`.
async function announcedAfter(page, action) {
  const count = await page.evaluate(() => window.announced.length);
  await action();
  await page.waitForFunction((n) => window.announced.length > n, {}, count);
  // The first thing told: a warning the change brings back comes after it.
  return page.evaluate((n) => window.announced[n], count);
}

// Whether leaving the page now would ask first.
const asksOnLeaving = (page) => page.evaluate(() => {
  const event = new Event('beforeunload', { cancelable: true });
  window.dispatchEvent(event);
  return event.defaultPrevented;
});

test('typing and edits in the view, undone with Ctrl+Z to the exact bytes, redone with Ctrl+Shift+Z and Ctrl+Y', async () => {
  const { page, errors } = await h.openPage(suite.browser, suite.server.url, undefined, watchAnnouncements);
  const saved = await h.downloads(page, work);
  const file = join(work, 'awkward.txt');
  const original = awkwardExample();
  writeFileSync(file, original);
  await h.openFile(page, file);
  assert.deepEqual(await buttonNames(page), ['Undo (disabled)', 'Redo (disabled)']);
  const start = await h.editorText(page);

  // Typing at the end of the file, then three edits in the view.
  await page.focus('#editor');
  await page.evaluate(() => {
    const editor = document.getElementById('editor');
    editor.setSelectionRange(editor.value.length, editor.value.length);
  });
  await page.keyboard.type('; typed');
  await h.settled(page);
  assert.deepEqual(await buttonNames(page), ['Undo: Typing', 'Redo (disabled)']);
  await page.click('[data-focus="s2:remove"]');
  await h.settled(page);
  await page.click('[data-focus="s4:edit"]');
  await page.click('[data-focus="s4:m0:remove"]');
  await h.settled(page);
  await page.waitForFunction(() => document.querySelector('[data-switch="1"] .warnings button'));
  assert.equal(await page.$eval('[data-switch="1"] .warnings button', (e) => e.textContent), 'Keep line 24 only (FS1)');
  await page.click('[data-switch="1"] .warnings button');
  await h.settled(page);
  const edited = await saved('awkward.txt');
  assert.ok(!edited.includes('FS2 FRONT EDGE') && !edited.includes('FS4 KEY MACRO') &&
    !edited.includes('FS1 KEY STATE CODE=E1') && edited.includes('; typed'), 'the edits were made');
  assert.deepEqual(await buttonNames(page), ['Undo: FS1: line 9 removed', 'Redo (disabled)']);
  await h.checkAxe(page, 'Undo enabled');

  // Undone from the view, where the focus is, then from the editor.
  const undone = [await announcedAfter(page, () => h.chord(page, ['Control'], 'z'))];
  await page.focus('#editor');
  for (let i = 0; i < 3; ++i) undone.push(await announcedAfter(page, () => h.chord(page, ['Control'], 'z')));
  assert.deepEqual(undone, ['Undone: FS1: line 9 removed.', 'Undone: FS4\'s macro removed.',
    'Undone: FS2 removed.', 'Undone: Typing.']);
  assert.equal(await h.editorText(page), start);
  // The caret where it was before the typing.
  assert.deepEqual(await page.$eval('#editor', (e) => [e.selectionStart, e.selectionEnd]), [start.length, start.length]);
  assert.deepEqual(await buttonNames(page), ['Undo (disabled)', 'Redo: Typing']);
  assert.ok((await saved('awkward.txt')).equals(original), 'undo all: the bytes as opened');
  // The view follows.
  assert.ok(await page.$('[data-focus="s2:remove"]'));

  // Redone with both keys, and the file is the edited one again.
  const redone = [];
  for (const keys of [['Control', 'Shift'], ['Control'], ['Control', 'Shift'], ['Control']]) {
    redone.push(await announcedAfter(page, () => h.chord(page, keys, keys.length === 2 ? 'Z' : 'y')));
  }
  assert.deepEqual(redone, ['Redone: Typing.', 'Redone: FS2 removed.', 'Redone: FS4\'s macro removed.',
    'Redone: FS1: line 9 removed.']);
  assert.ok((await saved('awkward.txt')).equals(edited), 'redo all: the edited bytes');
  assert.deepEqual(await buttonNames(page), ['Undo: FS1: line 9 removed', 'Redo (disabled)']);

  // The buttons do the same, and a button that goes out hands the focus on.
  await page.click('#undo');
  assert.deepEqual(await buttonNames(page), ['Undo: FS4\'s macro removed', 'Redo: FS1: line 9 removed']);
  await page.click('#redo');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'undo');
  assert.ok((await saved('awkward.txt')).equals(edited));
  assert.deepEqual(errors, []);
  await page.close();
});

test('the editor\'s own undo never runs, and other text fields keep theirs', async () => {
  const { page, errors } = await h.openPage(suite.browser, suite.server.url);
  const start = await h.editorText(page);
  // The browser's own undo command, right after typing: the page's undo runs in its place.
  await page.focus('#editor');  // at the end of the text
  await page.keyboard.type('abc');
  await page.evaluate(() => document.execCommand('undo'));
  assert.equal(await h.editorText(page), start);
  assert.deepEqual(await buttonNames(page), ['Undo (disabled)', 'Redo: Typing']);

  // Undo from the editor's context menu comes as beforeinput historyUndo.
  await page.keyboard.type('abc');
  await h.settled(page);
  await page.click('[data-focus="s2:remove"]');
  await h.settled(page);
  const edited = await h.editorText(page);
  await page.focus('#editor');
  const cancelled = await page.evaluate(() => {
    const event = new InputEvent('beforeinput', { inputType: 'historyUndo', bubbles: true, cancelable: true });
    document.getElementById('editor').dispatchEvent(event);
    return event.defaultPrevented;
  });
  assert.equal(cancelled, true);
  assert.deepEqual(await buttonNames(page), ['Undo: Typing', 'Redo: FS2 removed']);
  assert.equal(await h.editorText(page), `${start}abc`);
  await h.chord(page, ['Control'], 'y');
  assert.equal(await h.editorText(page), edited);
  // A check box of the view is named too.
  await page.click('#nosave');
  assert.deepEqual(await buttonNames(page), ['Undo: NOSAVE line added', 'Redo (disabled)']);
  await page.click('[data-focus="s1:edit"]');
  await page.click('[data-switch="1"] input[data-action="modifier"][data-bit="2"]');
  assert.deepEqual(await buttonNames(page), ['Undo: FS1 while held: Shift+Left Shift', 'Redo (disabled)']);
  await h.chord(page, ['Control'], 'z');
  await h.chord(page, ['Control'], 'z');
  assert.equal(await h.editorText(page), edited);

  // In the find field Ctrl+Z is the field's own: the file stays as it is.
  await page.focus('#editor');
  await page.keyboard.type('def');
  const typed = await h.editorText(page);
  await page.focus('#find');
  await page.keyboard.type('KEY');
  await h.chord(page, ['Control'], 'z');
  assert.equal(await page.$eval('#find', (e) => e.value), '');
  // Once more, with nothing left to undo in the field: the typing in the editor stays.
  await h.chord(page, ['Control'], 'z');
  assert.equal(await h.editorText(page), typed);
  assert.deepEqual(await buttonNames(page), ['Undo: Typing', 'Redo (disabled)']);
  assert.deepEqual(errors, []);
  await page.close();
});

test('unsaved changes: Open asks first, Keep editing keeps them, Discard opens; Save clears; leaving asks only then', async () => {
  const { page, errors } = await h.openPage(suite.browser, suite.server.url);
  const other = join(work, 'other.txt');
  writeFileSync(other, 'PID=3102\nFS7 KEY STATE CODE=07\n');
  assert.equal(await fileHeading(page), 'Definition file TolvarCode.txt');
  assert.equal(await asksOnLeaving(page), false);

  await page.focus('#editor');
  await page.keyboard.type('X');
  const changed = await h.editorText(page);
  assert.equal(await fileHeading(page), 'Definition file TolvarCode.txt (not saved)');
  assert.equal(await asksOnLeaving(page), true);
  // Undone back to the file as opened, it is clean again; redone, not.
  await h.chord(page, ['Control'], 'z');
  assert.equal(await fileHeading(page), 'Definition file TolvarCode.txt');
  assert.equal(await asksOnLeaving(page), false);
  await h.chord(page, ['Control'], 'y');
  assert.equal(await fileHeading(page), 'Definition file TolvarCode.txt (not saved)');

  // Open: the question, with the focus on Keep editing; Escape keeps editing.
  const input = await page.$('#file-input');
  await input.uploadFile(other);
  await page.waitForFunction(() => document.getElementById('discard').open);
  const question = await page.evaluate(() => ({
    title: document.getElementById('discard-title').textContent,
    text: document.getElementById('discard-text').textContent,
    buttons: [...document.querySelectorAll('#discard button')].map((b) => b.textContent),
    focus: document.activeElement.id,
  }));
  assert.equal(question.title, 'TolvarCode.txt has unsaved changes');
  assert.match(question.text, /^Opening other\.txt replaces TolvarCode\.txt in the editor\. The changes .* will be lost/);
  assert.deepEqual(question.buttons, ['Discard changes and open other.txt', 'Keep editing']);
  assert.equal(question.focus, 'discard-keep');
  await h.checkAxe(page, 'the unsaved-changes question');
  // Ctrl+Z in the question undoes nothing behind it.
  await h.chord(page, ['Control'], 'z');
  await page.keyboard.press('Escape');
  assert.equal(await page.$eval('#discard', (e) => e.open), false);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'editor');
  assert.equal(await h.editorText(page), changed);
  assert.equal(await page.$eval('#file-name', (e) => e.textContent), 'TolvarCode.txt');
  // Keep editing, the button.
  await input.uploadFile(other);
  await page.waitForFunction(() => document.getElementById('discard').open);
  await page.click('#discard-keep');
  assert.equal(await h.editorText(page), changed);
  // Discard: the other file opens, clean, with nothing to undo.
  const opened = await h.runAndRead(page, async () => {
    await input.uploadFile(other);
    await page.waitForFunction(() => document.getElementById('discard').open);
    await page.click('#discard-open');
  });
  assert.equal(opened.code, 0);
  assert.equal(await h.editorText(page), 'PID=3102\nFS7 KEY STATE CODE=07\n');
  assert.equal(await fileHeading(page), 'Definition file other.txt');
  assert.deepEqual(await buttonNames(page), ['Undo (disabled)', 'Redo (disabled)']);

  // Saved, a changed file opens another without asking; undone past the
  // save, it has unsaved changes again.
  await page.focus('#editor');
  await page.keyboard.type('; mine');
  const saved = await h.downloads(page, work);
  await saved('other.txt');
  assert.equal(await fileHeading(page), 'Definition file other.txt');
  assert.equal(await asksOnLeaving(page), false);
  await page.click('#undo');
  assert.equal(await fileHeading(page), 'Definition file other.txt (not saved)');
  await page.click('#redo');
  const again = await h.runAndRead(page, () => input.uploadFile(other));
  assert.equal(again.code, 0);
  assert.equal(await page.$eval('#discard', (e) => e.open), false);

  // Leaving with unsaved changes: the browser's own question.
  await page.focus('#editor');
  await page.keyboard.type('Y');
  const asked = new Promise((resolve) => page.once('dialog', async (dialog) => {
    resolve(dialog.type());
    await dialog.accept();
  }));
  await page.close({ runBeforeUnload: true });
  assert.equal(await asked, 'beforeunload');
  assert.deepEqual(errors, []);
});
