// What a screen reader says in the pedals view. A virtual screen reader
// (@guidepup/virtual-screen-reader) runs in the page and walks the pedals
// section as a user does: it reaches each control by reading on, presses
// it, and hears where the focus lands. Every control the main flows reach
// must name its switch or step, no two buttons of the view may say the same
// thing, the headings nest, the key list's active option keeps its key's id,
// the recorder speaks as an application with its instructions, and the
// announcements tell each action once.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import * as h from './harness.mjs';

const emptyFile = join(h.sourceDir, 'tests/cases/empty.txt');

// The reader's browser build is one ES module whose last statement exports
// `virtual`; the page gets it under window.srVirtual.
const readerSource = (() => {
  const main = createRequire(import.meta.url).resolve('@guidepup/virtual-screen-reader');
  const root = main.slice(0, main.lastIndexOf('/lib/'));
  const source = readFileSync(join(root, 'lib/esm/index.browser.js'), 'utf8');
  const exported = /export\s*\{[^}]*?([\w$]+) as virtual\b[^}]*\}/.exec(source);
  if (!exported) throw new Error('the virtual screen reader no longer exports `virtual` as expected');
  return `${source}\nwindow.srVirtual = ${exported[1]};`;
})();

const suite = h.servePageInBrowser();
let work;
before(() => { work = mkdtempSync(join(tmpdir(), 'fsprog-screenreader-')); });
after(() => rmSync(work, { recursive: true, force: true }));

// ---- The reader in the page -------------------------------------------------------

// Whether a spoken phrase is `expected` or starts with it before further
// parts (its description, its state): "button, Remove FS2" matches
// "button, Remove FS2" and "button, Remove FS2, disabled", never
// "button, Remove FS20".
const says = (phrase, expected) => phrase === expected || phrase.startsWith(`${expected}, `);

// Opens the page with the reader in it, reading the pedals section, and
// with every announcement noted in window.srAnnounced as it is added.
async function readerPage(file) {
  const { page, errors } = await h.openPage(suite.browser, suite.server.url);
  // The page's policy admits only its own script: the reader goes in the
  // way an extension's would.
  await page.setBypassCSP(true);
  await page.reload();
  await page.waitForFunction(() => Number(document.getElementById('result').dataset.runs) >= 1,
    { timeout: 30000 });
  if (file) await h.openFile(page, file);
  await page.addScriptTag({ type: 'module', content: readerSource });
  await page.waitForFunction(() => window.srVirtual);
  await page.evaluate(async () => {
    window.srAnnounced = [];
    new MutationObserver((records) => {
      for (const record of records) {
        for (const node of record.addedNodes) window.srAnnounced.push(node.textContent);
      }
    }).observe(document.getElementById('announcer'), { childList: true });
    await window.srVirtual.start({ container: document.querySelector('section.pedals') });
  });
  return { page, errors };
}

// Reads on (wrapping at the end) until the reader says `expected`, and
// returns the phrase; fails with the phrases heard on the way.
async function reach(page, expected) {
  const result = await page.evaluate(async (wanted) => {
    const reader = window.srVirtual;
    const heard = [];
    for (let i = 0; i < 1500; ++i) {
      await reader.next();
      const phrase = await reader.lastSpokenPhrase();
      heard.push(phrase);
      if (phrase === wanted || phrase.startsWith(`${wanted}, `)) return { phrase };
    }
    return { heard: heard.filter((p) => /^(button|radio|combobox|heading)/.test(p)) };
  }, expected);
  assert.ok(result.phrase, `the reader never said "${expected}"; it said:\n${(result.heard || []).join('\n')}`);
  return result.phrase;
}

// Reaches a control by what it says and presses it (Enter in browse mode).
async function press(page, expected) {
  const phrase = await reach(page, expected);
  await page.evaluate(() => window.srVirtual.act());
  await h.settled(page);
  return phrase;
}

const lastSaid = (page) => page.evaluate(() => window.srVirtual.lastSpokenPhrase());

// Every phrase of the pedals section, read from its start to its end, and
// for each what a user hears before its description (which a reader says
// after a pause, or not at all when descriptions are off).
async function readAll(page) {
  return page.evaluate(async () => {
    const reader = window.srVirtual;
    await reader.stop();
    await reader.start({ container: document.querySelector('section.pedals') });
    const read = [];
    for (let i = 0; i < 3000; ++i) {
      const phrase = await reader.lastSpokenPhrase();
      const node = reader.activeNode;
      const description = node && node.getAttribute && node.getAttribute('aria-describedby')
        ? node.getAttribute('aria-describedby').split(/\s+/)
          .map((id) => (document.getElementById(id)?.textContent || '').replace(/\s+/g, ' ').trim())
          .filter(Boolean).join(' ')
        : '';
      read.push({ phrase, heard: description ? phrase.replace(`, ${description}`, '') : phrase });
      if (phrase.startsWith('end of region, Pedals')) break;
      await reader.next();
    }
    return read;
  });
}

const headings = async (page) => (await readAll(page)).map((r) => r.phrase).filter((p) => p.startsWith('heading, '));

// Fails when two buttons of the view say the same; returns the buttons' phrases.
async function distinctButtons(page, state) {
  const phrases = (await readAll(page)).map((r) => r.heard).filter((p) => p.startsWith('button, '));
  const seen = new Map();
  for (const phrase of phrases) seen.set(phrase, (seen.get(phrase) || 0) + 1);
  const twice = [...seen].filter(([, n]) => n > 1).map(([p, n]) => `${n}× ${p}`);
  assert.deepEqual(twice, [], `buttons that say the same in the state "${state}"`);
  return phrases;
}

// The announcements made since the last call.
async function announced(page) {
  return page.evaluate(() => window.srAnnounced.splice(0));
}

// ---- The flows ----------------------------------------------------------------------

test('adding FS2 with Ctrl+C when pressed, from an empty file', async () => {
  const { page, errors } = await readerPage(emptyFile);
  assert.deepEqual(await headings(page),
    ['heading, Pedals, level 2', 'heading, Settings, level 3', 'heading, Switches, level 3']);

  await reach(page, 'combobox, Add a switch');
  await page.select('#add-switch', '2');
  await press(page, 'button, Add the switch');
  // The focus lands on the new switch's first control, which says whose it is.
  assert.ok(says(await lastSaid(page), 'button, Record a key for FS2 while held'), await lastSaid(page));
  assert.deepEqual(await announced(page),
    ['FS2 added, while held, with no key yet. Give it a key to write it into the file.']);
  assert.deepEqual((await headings(page)).slice(3), ['heading, FS2: nothing yet (not in the file until it has a key), level 4']);
  await distinctButtons(page, 'FS2 added');

  await reach(page, "group, Mode of FS2's assignment 1");
  await press(page, 'radio, When pressed');
  assert.deepEqual(await announced(page), ['New assignment of FS2: when pressed.']);

  await press(page, 'button, Record a key for FS2 when pressed');
  const recorder = await lastSaid(page);
  assert.ok(says(recorder, 'application, Key recorder: press the key here'), recorder);
  assert.match(recorder, /Recording the key for FS2 when pressed\. Press the key, .*Escape cancels; Tab leaves\./);
  // The instructions are said once, by the recorder that has the focus.
  assert.deepEqual(await announced(page), []);

  await h.chord(page, ['Control'], 'KeyC');
  await h.settled(page);
  assert.equal(await h.editorText(page), 'FS2 FRONT EDGE CODE=06 CTRL=1\n');
  assert.deepEqual(await announced(page), ['FS2 when pressed: Ctrl+C.']);
  assert.ok(says(await lastSaid(page), 'button, Record a key for FS2 when pressed'), await lastSaid(page));
  const buttons = await distinctButtons(page, 'FS2 when pressed Ctrl+C');
  for (const expected of ['button, Close FS2', 'button, Remove FS2', 'button, Choose from the list for FS2 when pressed',
    'button, Remove this assignment (FS2 when pressed)', 'button, Add an assignment to FS2', 'button, Record a macro for FS2']) {
    assert.ok(buttons.some((phrase) => says(phrase, expected)), `${expected} among\n${buttons.join('\n')}`);
  }
  assert.deepEqual(errors, []);
  await page.close();
});

test('recording a macro for FS4: its steps, each control naming its step', async () => {
  const { page, errors } = await readerPage(emptyFile);
  await reach(page, 'combobox, Add a switch');
  await page.select('#add-switch', '4');
  await press(page, 'button, Add the switch');
  await announced(page);
  await reach(page, "group, Mode of FS4's assignment 1");
  await press(page, 'radio, Macro');
  assert.ok(says(await lastSaid(page), "button, Record steps for FS4's macro"), await lastSaid(page));
  assert.deepEqual(await announced(page),
    ['FS4: a macro with no steps yet. Record its steps or add them from the list.']);

  await press(page, "button, Record steps for FS4's macro");
  const recorder = await lastSaid(page);
  assert.ok(says(recorder, 'application, Key recorder: press the key here'), recorder);
  assert.match(recorder, /Recording the steps of a macro for FS4\. Press the keys in order; .*Escape ends the recording; Tab leaves\./);
  await h.chord(page, ['Shift'], 'KeyH');
  await page.keyboard.press('KeyI');
  await page.keyboard.press('Escape');
  await h.settled(page);
  assert.deepEqual(await announced(page),
    ["FS4's macro, step 1: Shift+H.", "FS4's macro, step 2: I.", 'Recording ended: 2 steps recorded.']);
  assert.ok(says(await lastSaid(page), "button, Record more steps for FS4's macro"), await lastSaid(page));

  await press(page, "button, Add pause A to FS4's macro");
  assert.deepEqual(await announced(page), ["FS4's macro, step 3: Pause A."]);
  assert.equal(await h.editorText(page),
    'FS4 KEY MACRO CODE=0B SHIFT=1\nFS4 KEY MACRO CODE=0C\nFS4 KEY MACRO CODE=WAIT_A\n');

  const buttons = await distinctButtons(page, 'FS4 with three steps');
  assert.deepEqual(buttons.filter((p) => /step \d of FS4/.test(p)), [
    'button, Change step 1 of FS4, not expanded', 'button, Move step 1 of FS4 up, disabled',
    'button, Move step 1 of FS4 down', 'button, Remove step 1 of FS4',
    'button, Change step 2 of FS4, not expanded', 'button, Move step 2 of FS4 up',
    'button, Move step 2 of FS4 down', 'button, Remove step 2 of FS4',
    'button, Change step 3 of FS4, not expanded', 'button, Move step 3 of FS4 up',
    'button, Move step 3 of FS4 down, disabled', 'button, Remove step 3 of FS4',
  ]);
  // Each step's controls are described by the step itself.
  const moveUp = (await readAll(page)).find((r) => says(r.heard, 'button, Move step 2 of FS4 up'));
  assert.equal(moveUp.phrase, 'button, Move step 2 of FS4 up, Step 2: I (line 2)');

  // A step's own editor names the step in its buttons.
  await press(page, 'button, Change step 3 of FS4');
  assert.ok(says(await lastSaid(page), 'button, Close step 3 of FS4'), await lastSaid(page));
  const editing = await distinctButtons(page, 'FS4 with step 3 open');
  for (const expected of ['button, Record a key for step 3 of FS4', 'button, Choose from the list for step 3 of FS4']) {
    assert.ok(editing.some((phrase) => says(phrase, expected)), `${expected} among\n${editing.join('\n')}`);
  }
  await press(page, 'button, Close step 3 of FS4');

  await press(page, 'button, Move step 2 of FS4 up');
  assert.deepEqual(await announced(page), ["Step 2 of FS4's macro moved up to step 1."]);
  assert.equal(await h.editorText(page),
    'FS4 KEY MACRO CODE=0C\nFS4 KEY MACRO CODE=0B SHIFT=1\nFS4 KEY MACRO CODE=WAIT_A\n');
  // The focus follows the step to its new place, where up is no more.
  assert.equal(await lastSaid(page), 'button, Move step 1 of FS4 down, Step 1: I (line 1)');
  assert.deepEqual(errors, []);
  await page.close();
});

test('the example: headings nest, every switch\'s buttons say apart, and removing FS2', async () => {
  const { page, errors } = await readerPage();
  assert.deepEqual(await headings(page), [
    'heading, Pedals, level 2', 'heading, Settings, level 3', 'heading, Switches, level 3',
    'heading, FS0: while held Escape, level 4',
    'heading, FS1: while held Left Shift, level 4',
    'heading, FS2: when pressed Ctrl+C; when released Ctrl+V, level 4',
    'heading, FS3: while held Left Mouse Button, level 4',
    'heading, FS4: macro Shift+H, I, Pause A, Enter, end of macro (4 of 8 steps), level 4',
    'heading, AUX9: when pressed Right Mouse Button, level 4',
    'heading, AUX10: while held Alt+Space, level 4',
  ]);
  for (const n of [0, 1, 2, 3, 4, 9, 10]) {
    const name = n < 9 ? `FS${n}` : `AUX${n}`;
    await press(page, `button, Edit ${name}`);
    assert.ok(says(await lastSaid(page), `button, Close ${name}`), await lastSaid(page));
    await distinctButtons(page, `${name} open`);
  }
  await press(page, 'button, Close AUX10');
  await announced(page);

  await press(page, 'button, Remove FS2');
  assert.deepEqual(await announced(page), ['FS2 removed.']);
  // The focus goes to the list to add a switch, where FS2 is free again.
  assert.ok(says(await lastSaid(page), 'combobox, Add a switch'), await lastSaid(page));
  assert.ok((await page.$$eval('#add-switch option', (all) => all.map((o) => o.textContent))).includes('FS2'));
  assert.doesNotMatch(await h.editorText(page), /^FS2 /m);
  assert.ok(!(await headings(page)).some((p) => p.startsWith('heading, FS2')));
  assert.deepEqual(errors, []);
  await page.close();
});

test('a switch with two assignments in one mode and two macros: their buttons say apart', async () => {
  const file = join(work, 'repeated.txt');
  writeFileSync(file, ['PID=3102', 'FS2 KEY STATE CODE=04', 'FS2 KEY STATE CODE=05',
    'FS4 KEY MACRO CODE=0B', 'FS4 KEY MACRO CODE=0C', 'FS1 KEY STATE CODE=E1',
    'FS4 KEY MACRO CODE=04', 'FS4 KEY MACRO CODE=05', ''].join('\n'));
  const { page, errors } = await readerPage(file);
  await press(page, 'button, Edit FS2');
  const two = await distinctButtons(page, 'FS2 open');
  for (const expected of ['button, Record a key for FS2 while held (assignment 1)',
    'button, Record a key for FS2 while held (assignment 2)']) {
    assert.ok(two.some((phrase) => says(phrase, expected)), `${expected} among\n${two.join('\n')}`);
  }
  await press(page, 'button, Edit FS4');
  const four = await distinctButtons(page, 'FS4 open');
  for (const expected of ["button, Move step 1 of FS4's macro 1 down", "button, Move step 1 of FS4's macro 2 down",
    "button, Record more steps for FS4's macro 2", "button, Remove this macro (FS4's macro 1)"]) {
    assert.ok(four.some((phrase) => says(phrase, expected)), `${expected} among\n${four.join('\n')}`);
  }
  assert.deepEqual(errors, []);
  await page.close();
});

test('the key list: one id per key, and the active option\'s id names its key as the list is filtered', async () => {
  const { KEYS } = await import(join(h.sourceDir, 'web/page/keys.js'));
  const { page, errors } = await readerPage();
  await press(page, 'button, Edit FS2');
  await press(page, 'button, Choose from the list for FS2 when pressed');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'key-search');
  // The dialog says what the key is for as the button did, and its search
  // field which key is active.
  const searchSays = () => page.evaluate(async () => {
    const reader = window.srVirtual;
    await reader.stop();
    await reader.start({ container: document.getElementById('key-picker') });
    for (let i = 0; i < 20; ++i) {
      if ((await reader.lastSpokenPhrase()).startsWith('combobox, ')) break;
      await reader.next();
    }
    return reader.spokenPhraseLog();
  });
  const opened = await searchSays();
  assert.equal(opened[0], 'dialog, Key for FS2 when pressed');
  assert.match(opened.at(-1), 
    new RegExp(`^combobox, Search by name, code or what it types, ${KEYS.length} keys, .*active descendant C 06,`));

  // The options as shown: id, key name, whether the combobox points at it.
  const options = () => page.evaluate(() => {
    const active = document.getElementById('key-search').getAttribute('aria-activedescendant');
    return [...document.querySelectorAll('#key-list [role="option"]')].map((o) => ({
      id: o.id, name: o.querySelector('.key-name').textContent,
      selected: o.getAttribute('aria-selected') === 'true', active: o.id === active,
    }));
  });
  const usageOf = new Map(KEYS.map((entry) => [entry.name, entry.usage]));
  const check = (shown, activeName) => {
    assert.deepEqual(shown.map((o) => o.id), shown.map((o) => `key-option-${usageOf.get(o.name).toString(16)}`));
    assert.equal(new Set(shown.map((o) => o.id)).size, shown.length);
    assert.deepEqual(shown.filter((o) => o.active).map((o) => o.name), [activeName]);
    assert.deepEqual(shown.filter((o) => o.selected).map((o) => o.name), [activeName]);
  };
  // FS2 when pressed sends C: the list opens on it.
  const all = await options();
  assert.equal(all.length, KEYS.length);
  check(all, 'C');
  assert.equal(all.find((o) => o.active).id, 'key-option-6');

  await page.keyboard.type('f1');
  const filtered = await options();
  assert.ok(filtered.length < all.length && filtered.length > 1);
  check(filtered, filtered[0].name);
  await page.keyboard.press('ArrowDown');
  const moved = await options();
  check(moved, filtered[1].name);
  assert.match((await searchSays()).at(-1), new RegExp(`, active descendant ${moved.find((o) => o.active).name} `));
  // A key keeps its id whatever the filter leaves around it.
  for (const option of moved) assert.equal(option.id, all.find((o) => o.name === option.name).id);

  await page.keyboard.press('Escape');
  assert.deepEqual(errors, []);
  await page.close();
});
