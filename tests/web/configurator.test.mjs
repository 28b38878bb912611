// The pedals view as its users meet it: a new user sets up the README's
// "my pedals" example from an empty file with the view alone, once with the
// mouse and once with the keyboard alone, and loads it; the frames equal
// those the command line sends for the README's text. Then: the view and
// the text stay one file (an edit rewrites exactly its lines, a file opened
// and left alone stays byte for byte), the recorder never traps the focus,
// the layout note, the warnings, and axe-core's WCAG 2.1 A and AA rules in
// every state of the page.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import * as h from './harness.mjs';
import { linux, loadWithLinux } from './linux.mjs';

const cases = join(h.sourceDir, 'tests/cases');
const emptyFile = join(cases, 'empty.txt');
const kPedal = { vendorId: 0x2c7e, productId: 0x3102, collections: h.collections.vendor() };
const shots = join(h.artifactDir, 'configurator');

// The README's "my pedals" example, as the view writes it.
const kMyPedals = [
  'PID=3102',
  'FS1 KEY STATE CODE=E1',
  'FS2 FRONT EDGE CODE=06 CTRL=1',
  'FS2 REAR EDGE CODE=19 CTRL=1',
  'FS3 KEY STATE CODE=MOUSE_L',
  'FS4 KEY MACRO CODE=0B SHIFT=1',
  'FS4 KEY MACRO CODE=0C',
  'FS4 KEY MACRO CODE=WAIT_A',
  'FS4 KEY MACRO CODE=28',
  'AUX9 KEY STATE CODE=2C ALT=1',
  '',
].join('\n');

const suite = h.servePageInBrowser();
let work;
before(() => {
  work = mkdtempSync(join(tmpdir(), 'fsprog-configurator-'));
  mkdirSync(shots, { recursive: true });
});
after(() => rmSync(work, { recursive: true, force: true }));

// ---- Helpers -----------------------------------------------------------------------

// A screenshot of the page as it stands once the analysis has followed.
async function shot(page, name) {
  await new Promise((resolve) => setTimeout(resolve, 400));
  await page.waitForFunction(() => document.getElementById('result').getAttribute('aria-busy') === 'false');
  await page.screenshot({ path: join(shots, `${name}.png`), fullPage: true });
}

// The frames each fake device received, as 8-byte hex.
async function framesSent(page) {
  return page.evaluate(() => window.hidLog.filter((e) => e.call === 'sendReport')
    .map((e) => [e.reportId, ...e.data].map((b) => b.toString(16).padStart(2, '0')).join(' ')));
}

async function freshPage() {
  const opened = await h.openPage(suite.browser, suite.server.url,
    { devices: [kPedal], granted: false, chooserPicks: true });
  await h.openFile(opened.page, emptyFile);
  return opened;
}

// ---- The new user's scenario -------------------------------------------------------

test('a new user sets up the README\'s pedals with the mouse and recorded keys, and loads them',
  { skip: linux ? false : 'needs the Linux fsprog (FSPROG_LINUX)' }, async () => {
    const { page, errors } = await freshPage();
    assert.equal(await h.editorText(page), '');
    await shot(page, 'mouse-01-empty');

    await page.select('#model', String(0x3102));
    await h.settled(page);
    assert.equal(await h.editorText(page), 'PID=3102\n');

    // FS1: while held, Left Shift, recorded by pressing it alone.
    await page.select('#add-switch', '1');
    await page.click('[data-focus="add-switch-button"]');
    await page.click('[data-focus="s1:a0:record"]');
    assert.equal(await page.$eval('#recorder', (e) => e.hidden), false);
    await page.keyboard.press('ShiftLeft');
    await h.settled(page);
    assert.equal(await page.$eval('#recorder', (e) => e.hidden), true);
    await shot(page, 'mouse-02-fs1');

    // FS2: Ctrl+C when pressed, Ctrl+V when released.
    await page.select('#add-switch', '2');
    await page.click('[data-focus="add-switch-button"]');
    await page.click('label[for="s2-a0-mode-2"]');
    await page.click('[data-focus="s2:a0:record"]');
    await h.chord(page, ['Control'], 'KeyC');
    await page.click('[data-focus="s2:add-assignment"]');
    await page.click('label[for="s2-a1-mode-3"]');
    await page.click('[data-focus="s2:a1:record"]');
    await h.chord(page, ['Control'], 'KeyV');
    await h.settled(page);
    await shot(page, 'mouse-03-fs2');

    // FS3: the left mouse button, from the key list.
    await page.select('#add-switch', '3');
    await page.click('[data-focus="add-switch-button"]');
    await page.click('[data-focus="s3:a0:choose"]');
    await page.type('#key-search', 'left mouse');
    await shot(page, 'mouse-04-key-list');
    await page.click('#key-option-f1');
    await h.settled(page);

    // FS4: a macro of Shift+H, I, pause A, Enter.
    await page.select('#add-switch', '4');
    await page.click('[data-focus="add-switch-button"]');
    await page.click('label[for="s4-a0-mode-4"]');
    await h.settled(page);
    // A macro starts with no step: nothing is written until its first key.
    assert.equal(await h.editorText(page), kMyPedals.split('\n').slice(0, 5).join('\n') + '\n');
    await page.click('[data-focus="s4:m0:record-steps"]');
    await h.chord(page, ['Shift'], 'KeyH');
    await page.keyboard.press('KeyI');
    await shot(page, 'mouse-05-recording-steps');
    await page.click('#recorder-stop');
    await page.click('[data-focus="s4:m0:pauseA"]');
    await page.click('[data-focus="s4:m0:record-steps"]');
    await page.keyboard.press('Enter');
    await page.keyboard.press('Escape');
    await h.settled(page);
    await shot(page, 'mouse-06-fs4');

    // AUX9: Alt+Space.
    await page.select('#add-switch', '9');
    await page.click('[data-focus="add-switch-button"]');
    await page.click('[data-focus="s9:a0:record"]');
    await h.chord(page, ['Alt'], 'Space');
    await h.settled(page);
    assert.equal(await h.editorText(page), kMyPedals);
    assert.deepEqual(await page.$$eval('#pedals-body .summary', (all) => all.map((e) => e.textContent)), [
      'FS1: while held Left Shift',
      'FS2: when pressed Ctrl+C; when released Ctrl+V',
      'FS3: while held Left Mouse Button',
      'FS4: macro Shift+H, I, Pause A, Enter (4 of 8 steps)',
      'AUX9: while held Alt+Space',
    ]);
    await shot(page, 'mouse-07-done');

    // Loaded through WebHID: the command line's frames for the README's text.
    const result = await h.loadAndRead(page, () => page.click('#load'));
    assert.equal(result.text, '\nLOAD END\n');
    const readme = readFileSync(join(h.sourceDir, 'README.md'), 'utf8');
    const example = /```\n(; my pedals\n[\s\S]*?)```/.exec(readme)[1];
    const expected = loadWithLinux(example);
    assert.equal(expected.code, 0);
    assert.deepEqual(await framesSent(page), expected.perModel[1]);
    await shot(page, 'mouse-08-loaded');
    assert.deepEqual(errors, []);
    await page.close();
  });

test('the same with the keyboard alone: Tab, Shift+Tab, Enter, Space and the arrows',
  { skip: linux ? false : 'needs the Linux fsprog (FSPROG_LINUX)' }, async () => {
    const { page, errors } = await freshPage();
    // The loads this browser kept before this walk (the suite's other tests).
    const keptBefore = await page.$$eval('#records-list li.record p:first-child', (all) => all.map((p) => p.textContent));
    await page.evaluate(() => document.activeElement.blur());

    await h.tabTo(page, 'model');
    await page.keyboard.press('ArrowDown');  // 3101
    await page.keyboard.press('ArrowDown');  // 3102
    await h.settled(page);
    assert.equal(await h.editorText(page), 'PID=3102\n');

    // Adds a switch with the list and the Add button; the focus lands on
    // the new switch's "Record a key".
    async function addSwitch(downs, n) {
      await h.tabTo(page, 'add-switch');
      await page.keyboard.press('Home');
      for (let i = 0; i < downs; ++i) await page.keyboard.press('ArrowDown');
      await page.keyboard.press('Tab');
      assert.equal(await h.focused(page), 'add-switch-button');
      await page.keyboard.press('Enter');
      await h.settled(page);
      assert.equal(await h.focused(page), `s${n}:a0:record`);
    }

    await addSwitch(1, 1);  // FS0, FS1
    await page.keyboard.press('Enter');
    assert.equal(await h.focused(page), 'recorder-area');
    await page.keyboard.press('ShiftLeft');
    await h.settled(page);
    assert.equal(await h.focused(page), 's1:a0:record');

    // FS2: the mode with the arrows, then Ctrl+C.
    await addSwitch(1, 2);  // FS0, FS2
    await h.tabTo(page, 's2:a0:mode1', { backwards: true });
    await page.keyboard.press('ArrowDown');
    await h.settled(page);
    assert.equal(await h.focused(page), 's2:a0:mode2');
    await h.tabTo(page, 's2:a0:record');
    await page.keyboard.press('Space');
    await h.chord(page, ['Control'], 'KeyC');
    await h.tabTo(page, 's2:add-assignment');
    await page.keyboard.press('Enter');
    await h.settled(page);
    assert.equal(await h.focused(page), 's2:a1:mode1');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowDown');
    await h.settled(page);
    await h.tabTo(page, 's2:a1:record');
    await page.keyboard.press('Enter');
    await h.chord(page, ['Control'], 'KeyV');

    // FS3: from the key list, searched and chosen with Enter.
    await addSwitch(1, 3);  // FS0, FS3
    await page.keyboard.press('Tab');
    assert.equal(await h.focused(page), 's3:a0:choose');
    await page.keyboard.press('Enter');
    assert.equal(await h.focused(page), 'key-search');
    await page.keyboard.type('mouse');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('Enter');
    await h.settled(page);
    assert.equal(await h.focused(page), 's3:a0:choose');

    // FS4: the mode Macro, then its steps.
    await addSwitch(1, 4);  // FS0, FS4
    await h.tabTo(page, 's4:a0:mode1', { backwards: true });
    for (let i = 0; i < 3; ++i) await page.keyboard.press('ArrowDown');
    await h.settled(page);
    assert.equal(await h.focused(page), 's4:m0:record-steps');
    await page.keyboard.press('Enter');
    await h.chord(page, ['Shift'], 'KeyH');
    await page.keyboard.press('KeyI');
    await page.keyboard.press('Escape');
    await h.settled(page);
    assert.equal(await h.focused(page), 's4:m0:record-steps');
    await page.keyboard.press('Tab');
    assert.equal(await h.focused(page), 's4:m0:pauseA');
    await page.keyboard.press('Space');
    await h.settled(page);
    await h.tabTo(page, 's4:m0:record-steps', { backwards: true });
    await page.keyboard.press('Enter');
    await page.keyboard.press('Enter');
    await page.keyboard.press('Escape');

    // AUX9: Alt+Space. The list holds FS0, FS5 to FS8, AUX9, ...
    await addSwitch(5, 9);
    await page.keyboard.press('Enter');
    await h.chord(page, ['Alt'], 'Space');
    await h.settled(page);
    assert.equal(await h.editorText(page), kMyPedals);

    // Load, with Enter on the button.
    await h.tabTo(page, 'load', { backwards: true, limit: 120 });
    const result = await h.loadAndRead(page, () => page.keyboard.press('Enter'));
    assert.equal(result.text, '\nLOAD END\n');
    assert.deepEqual(await framesSent(page), loadWithLinux(kMyPedals).perModel[1]);
    await shot(page, 'keyboard-01-loaded');

    // Each pedal tried as the foot switch sends it. The panel names
    // beforehand the key the system may keep from the page.
    assert.deepEqual(await h.listText(page, 'try-kept-list'),
      ['AUX9 sends Alt+Space, which opens the window menu on some systems.']);
    await h.tabTo(page, 'try-start');
    await page.keyboard.press('Enter');
    assert.equal(await h.focused(page), 'try-area');
    // Each pedal, and the number of arrivals matched in all once it is done.
    const tries = [
      // FS1 held down for a while.
      [1, async () => {
        await page.keyboard.down('ShiftLeft');
        await h.sleep(1400);
        await page.keyboard.up('ShiftLeft');
      }],
      // FS2 pressed, and released a moment later.
      [3, async () => {
        await h.chord(page, ['Control'], 'KeyC');
        await h.sleep(400);
        await h.chord(page, ['Control'], 'KeyV');
      }],
      // FS3 holds the left button, wherever the pointer is.
      [4, () => h.holdMouse(page, '#try-area', 'left', 500)],
      // FS4's macro plays its steps, the pause between I and Enter.
      [5, async () => {
        await h.chord(page, ['Shift'], 'KeyH');
        await page.keyboard.press('KeyI');
        await h.sleep(600);
        await page.keyboard.press('Enter');
      }],
      // AUX9: the system here (no window manager) lets Alt+Space through.
      [6, () => h.chord(page, ['Alt'], 'Space')],
    ];
    let matched = [];
    for (const [count, pedal] of tries) {
      await pedal();
      matched = await h.arrivals(page, count);
    }
    assert.equal(matched.length, 6, matched.join(' | '));
    assert.match(matched[0], /^Left Shift held 1\.[3-9] s: FS1 while held\.$/);
    assert.match(matched[3], /^Left Mouse Button held 0\.[5-9] s: FS3 while held\.$/);
    assert.deepEqual([matched[1], matched[2], matched[4], matched[5]], [
      'Ctrl+C, pressed and let go: FS2 when pressed.',
      'Ctrl+V, pressed and let go: FS2 when released.',
      'Shift+H, I, pause, Enter: FS4\'s macro.',
      'Alt+Space, pressed and let go: AUX9 while held.',
    ]);
    assert.equal(await h.focused(page), 'try-area');
    await shot(page, 'keyboard-02-tried');
    await page.keyboard.press('Escape');
    assert.equal(await h.focused(page), 'try-start');
    assert.equal(await h.editorText(page), kMyPedals);

    // The page opened again in the same browser: the file was never saved,
    // so the browser asks first; the load is kept, newest first.
    const asked = [];
    page.on('dialog', (dialog) => {
      asked.push(dialog.type());
      dialog.accept();
    });
    await page.reload();
    await page.waitForFunction(() => Number(document.getElementById('result').dataset.runs) >= 1,
      { timeout: 30000 });
    assert.deepEqual(asked, ['beforeunload']);
    const kept = await page.$$eval('#records-list li.record p:first-child', (all) => all.map((p) => p.textContent));
    assert.equal(kept.length, keptBefore.length + 1, kept.join(' | '));
    assert.match(kept[0],
      /^Foot switch 2C7E:3102 \(Test device 0\), loaded \d{1,2} [A-Z][a-z]{2} \d{4} \d\d:\d\d from empty\.txt$/);
    assert.deepEqual(kept.slice(1), keptBefore);
    await shot(page, 'keyboard-03-reopened');

    // "Open this file" gives back the file that was loaded, byte for byte.
    await page.focus('#records-heading');
    await page.keyboard.press('Tab');
    assert.match(await page.evaluate(() => document.activeElement.textContent), /^Open this file \(empty\.txt, /);
    const reopened = await h.runAndRead(page, () => page.keyboard.press('Enter'));
    assert.equal(reopened.code, 0);
    assert.equal(await page.$eval('#file-name', (e) => e.textContent), 'empty.txt');
    assert.equal(await h.editorText(page), kMyPedals);
    const saved = await h.downloads(page, work);
    assert.deepEqual(await saved('empty.txt'), Buffer.from(kMyPedals, 'latin1'));
    await shot(page, 'keyboard-04-reopened-file');
    assert.deepEqual(errors, []);
    await page.close();
  });

// ---- The recorder -----------------------------------------------------------------

test('the recorder: Tab always leaves it and records nothing, Escape cancels, a modifier alone is that key', async () => {
  const { page, errors } = await h.openPage(suite.browser, suite.server.url);
  const before = await h.editorText(page);
  await page.click('[data-focus="s2:edit"]');
  await page.focus('[data-focus="s2:a0:record"]');
  await page.keyboard.press('Enter');
  assert.equal(await h.focused(page), 'recorder-area');
  await page.keyboard.press('Tab');
  assert.notEqual(await h.focused(page), 'recorder-area');
  assert.equal(await page.$eval('#recorder', (e) => e.hidden), true);
  await page.keyboard.press('KeyZ');  // no longer recording
  assert.equal(await h.editorText(page), before);
  // Shift+Tab leaves it as well.
  await page.focus('[data-focus="s2:a0:record"]');
  await page.keyboard.press('Enter');
  await h.chord(page, ['Shift'], 'Tab');
  assert.equal(await page.$eval('#recorder', (e) => e.hidden), true);
  assert.equal(await h.editorText(page), before);
  // Escape cancels; the focus goes back to where the recording began.
  await page.focus('[data-focus="s2:a0:record"]');
  await page.keyboard.press('Enter');
  await page.keyboard.press('Escape');
  assert.equal(await h.focused(page), 's2:a0:record');
  assert.equal(await h.editorText(page), before);
  // Right Alt alone is the Right Alt key; Ctrl held while tapping Left Shift
  // records Ctrl+Left Shift.
  await page.keyboard.press('Enter');
  await page.keyboard.press('AltRight');
  await h.settled(page);
  assert.match(await h.editorText(page), /^FS2 FRONT EDGE CODE=E6$/m);
  await page.focus('[data-focus="s2:a0:record"]');
  await page.keyboard.press('Enter');
  await h.chord(page, ['Control'], 'ShiftLeft');
  await h.settled(page);
  assert.match(await h.editorText(page), /^FS2 FRONT EDGE CODE=E1 CTRL=1$/m);
  // A key with no code here is not recorded, and the recorder says so.
  await page.keyboard.press('Enter');
  await page.keyboard.press('MediaPlayPause');
  await page.waitForFunction(() => /cannot be recorded/.test(document.getElementById('announcer').textContent));
  assert.equal(await page.$eval('#recorder', (e) => e.hidden), false);
  await page.keyboard.press('Escape');
  assert.deepEqual(errors, []);
  await page.close();
});

// ---- One file ------------------------------------------------------------------------

test('every golden case file and the example, opened and its switches opened and closed, saves byte for byte', async () => {
  const { page, errors } = await h.openPage(suite.browser, suite.server.url);
  const saved = await h.downloads(page, work);
  const files = readdirSync(cases).filter((name) => name.endsWith('.txt')).map((name) => join(cases, name));
  files.push(join(h.sourceDir, 'examples/TolvarCode.txt'));
  for (const file of files) {
    await h.openFile(page, file);
    const editButtons = await page.$$eval('[data-action="toggle"]', (all) => all.map((b) => b.dataset.focus));
    for (const key of editButtons) {
      await page.click(`[data-focus="${key}"]`);
      await page.click(`[data-focus="${key}"]`);
    }
    const name = file.split('/').pop();
    assert.ok((await saved(name)).equals(readFileSync(file)), name);
  }
  assert.deepEqual(errors, []);
  await page.close();
});

// The lines of two texts that differ, as [line number, before, after].
function changedLines(before, after) {
  const a = before.split('\n');
  const b = after.split('\n');
  const changed = [];
  for (let i = 0; i < Math.max(a.length, b.length); ++i) {
    if (a[i] !== b[i]) changed.push([i + 1, a[i], b[i]]);
  }
  return changed;
}

test('an edit in the view rewrites exactly the lines it concerns, comments kept; the text follows at once', async () => {
  const { page, errors } = await h.openPage(suite.browser, suite.server.url);
  const saved = await h.downloads(page, work);
  const original = readFileSync(join(h.sourceDir, 'examples/TolvarCode.txt'), 'latin1');
  const edits = [
    {
      what: 'a modifier of one assignment',
      act: async () => {
        await page.click('[data-focus="s10:edit"]');
        await page.click('label[for="s10-a0-mod-2"]');
      },
      changed: [[25, 'AUX10 KEY STATE CODE=2C ALT=1 ; Alt+Space', 'AUX10 KEY STATE CODE=2C SHIFT=1 ALT=1 ; Alt+Space']],
    },
    {
      what: 'the mode of one assignment',
      act: async () => {
        await page.click('[data-focus="s2:edit"]');
        await page.click('label[for="s2-a0-mode-3"]');
      },
      changed: [[11, 'FS2 FRONT EDGE CODE=06 CTRL=1', 'FS2 REAR EDGE CODE=06 CTRL=1']],
    },
    {
      what: 'a macro step moved up',
      act: async () => {
        await page.click('[data-focus="s4:edit"]');
        await page.click('[data-focus="s4:m0:step3:up"]');
      },
      changed: [[18, 'FS4 KEY MACRO CODE=WAIT_A', 'FS4 KEY MACRO CODE=28'],
                [19, 'FS4 KEY MACRO CODE=28', 'FS4 KEY MACRO CODE=WAIT_A']],
    },
    {
      what: 'a step added to the macro: after its last step, before the step that ends it',
      act: async () => {
        await page.click('[data-focus="s4:edit"]');
        await page.click('[data-focus="s4:m0:pauseB"]');
      },
      inserted: true,
    },
  ];
  for (const edit of edits) {
    await h.openFile(page, join(h.sourceDir, 'examples/TolvarCode.txt'));
    await edit.act();
    await h.settled(page);
    const text = (await saved('TolvarCode.txt')).toString('latin1');
    assert.equal(await h.editorText(page), text, `${edit.what}: the editor shows the file`);
    if (edit.inserted) {
      const lines = original.split('\n');
      lines.splice(19, 0, 'FS4 KEY MACRO CODE=WAIT_B');
      assert.equal(text, lines.join('\n'), edit.what);
    } else {
      assert.deepEqual(changedLines(original, text), edit.changed, edit.what);
    }
  }
  // And the text leads the view: a line typed shows as a switch.
  await h.openFile(page, join(h.sourceDir, 'examples/TolvarCode.txt'));
  await page.focus('#editor');
  await page.evaluate(() => {
    const editor = document.getElementById('editor');
    editor.setSelectionRange(editor.value.length, editor.value.length);
  });
  await h.runAndRead(page, () => page.keyboard.type('AUX14 REAR EDGE CODE=68\n'));
  await page.waitForFunction(() => document.getElementById('pedals-body').textContent.includes('AUX14: when released F13'));
  assert.deepEqual(errors, []);
  await page.close();
});

// ---- Trust: the view acts on the text as it is, and keeps the focus and the user told ------

// Notes each announcement: an entry added to the log region.
function watchLog() {
  window.announced = [];
  document.addEventListener('DOMContentLoaded', () => {
    new MutationObserver((changes) => {
      for (const change of changes) for (const node of change.addedNodes) window.announced.push(node.textContent);
    }).observe(document.getElementById('announcer'), { childList: true });
  });
}

test('a view action right after typing, or after Analyse, changes the lines it names', async () => {
  const { page, errors } = await h.openPage(suite.browser, suite.server.url, undefined, watchLog);
  const original = await h.editorText(page);
  // Typed at the top, Analyse at once, then Remove FS2.
  await page.focus('#editor');
  await page.evaluate(() => document.getElementById('editor').setSelectionRange(0, 0));
  await page.keyboard.type('; my pedals\n');
  // The clicks reach the view as it was drawn before the typing.
  await page.evaluate(() => {
    document.getElementById('analyse').click();
    /** @type {HTMLElement} */ (document.querySelector('[data-focus="s2:remove"]')).click();
  });
  await h.settled(page);
  assert.equal(await h.editorText(page), '; my pedals\n' +
    original.replace('FS2 FRONT EDGE CODE=06 CTRL=1\nFS2 REAR EDGE CODE=19 CTRL=1\n', ''));
  // Within the debounce: typed above FS1, then Ctrl ticked on FS1's line at once.
  await h.openFile(page, join(h.sourceDir, 'examples/TolvarCode.txt'));
  await page.click('[data-focus="s1:edit"]');
  await page.focus('#editor');
  await page.evaluate(() => document.getElementById('editor').setSelectionRange(0, 0));
  await page.keyboard.type('; a\n; b\n');
  await page.evaluate(() => /** @type {HTMLElement} */ (document.querySelector('label[for="s1-a0-mod-1"]')).click());
  await h.settled(page);
  const lines = (await h.editorText(page)).split('\n');
  assert.equal(lines[9], '; FS1 holds the left shift key while the pedal is down.');
  assert.equal(lines[10], 'FS1 KEY STATE CODE=E1 CTRL=1');
  // A change that would push a line past 255 characters is refused, in sight and told.
  const long = join(work, 'long-line.txt');
  writeFileSync(long, `PID=3102\nFS1 KEY STATE CODE=E1 ;${'x'.repeat(232)}\n`);
  await h.openFile(page, long);
  await page.click('[data-focus="s1:edit"]');
  await page.click('label[for="s1-a0-mod-1"]');
  await h.settled(page);
  assert.equal(await h.editorText(page), readFileSync(long, 'latin1'));
  assert.match(await page.$eval('#pedals-message', (e) => (e.hidden ? '' : e.textContent)),
    /^Nothing was changed: line 2 would be 262 characters long/);
  assert.deepEqual(errors, []);
  await page.close();
});

test('the focus stays on a control that is there; a warning an edit causes is told after it, once', async () => {
  const { page, errors } = await h.openPage(suite.browser, suite.server.url, undefined, watchLog);
  const active = () => page.evaluate(() => document.activeElement.dataset.focus || document.activeElement.tagName);
  await page.click('[data-focus="s4:edit"]');
  // Step 2 moved to the first place: its own "Move up" is gone; "Move down" of the same step takes the focus.
  await page.click('[data-focus="s4:m0:step1:up"]');
  await h.settled(page);
  assert.equal(await active(), 's4:m0:step0:down');
  // The last played step moved down is not possible; moving step 3 to the last played place.
  await page.click('[data-focus="s4:m0:step2:down"]');
  await h.settled(page);
  assert.equal(await active(), 's4:m0:step3:up');
  await page.click('[data-focus="s4:m0:step0:remove"]');
  await h.settled(page);
  assert.equal(await active(), 's4:m0:step0:remove');
  await page.click('[data-focus="s4:m0:remove"]');
  await h.settled(page);
  assert.notEqual(await active(), 'BODY');

  // Model 3101: the edit's message first, then the warning it caused.
  await h.openFile(page, join(h.sourceDir, 'examples/TolvarCode.txt'));
  await page.evaluate(() => { window.announced = []; });
  await page.select('#model', String(0x3101));
  await h.settled(page);
  const told = await page.evaluate(() => window.announced);
  assert.equal(told[0], 'Model set to 3101.');
  assert.match(told[1], /^Warning: The 3101 takes no macros/);
  // A line typed above the warning changes its line numbers, not what it is: not told again.
  await page.focus('#editor');
  await page.evaluate(() => document.getElementById('editor').setSelectionRange(0, 0));
  await page.keyboard.type('; moved\n');
  await h.settled(page);
  await h.settled(page);
  assert.equal((await page.evaluate(() => window.announced)).filter((t) => t.startsWith('Warning')).length, 1);
  assert.deepEqual(errors, []);
  await page.close();
});

test('the recorder and the key list end when their file goes; a new analysis drops the old find', async () => {
  const { page, errors } = await h.openPage(suite.browser, suite.server.url, undefined, watchLog);
  await page.click('[data-focus="s2:edit"]');
  await page.click('[data-focus="s2:a0:record"]');
  assert.equal(await page.$eval('#recorder', (e) => e.hidden), false);
  await h.openFile(page, join(cases, 'twelve_lines.txt'));
  assert.equal(await page.$eval('#recorder', (e) => e.hidden), true);
  const opened = await h.editorText(page);
  await page.keyboard.press('KeyZ');
  await h.settled(page);
  assert.equal(await h.editorText(page), opened);
  // The key list, open when Undo takes the file back.
  await page.focus('#editor');
  await page.keyboard.type('; x');
  await h.settled(page);
  const first = await page.$eval('[data-action="toggle"]', (e) => e.dataset.focus);
  await page.click(`[data-focus="${first}"]`);
  await page.click(`[data-focus="${first.replace(':edit', ':a0:choose')}"]`);
  assert.equal(await page.$eval('#key-picker', (e) => e.open), true);
  await page.evaluate(() => document.getElementById('undo').click());
  await h.settled(page);
  assert.equal(await page.$eval('#key-picker', (e) => e.open), false);
  // Find, then a new analysis: the old hit is gone.
  await page.type('#find', 'FS');
  await page.keyboard.press('Enter');
  assert.notEqual(await page.$eval('#find-status', (e) => e.textContent), '');
  await h.runAndRead(page, () => page.click('#analyse'));
  assert.equal(await page.$eval('#find-status', (e) => e.textContent), '');
  assert.equal(await page.$('.has-found'), null);
  assert.deepEqual(errors, []);
  await page.close();
});

// ---- Warnings, the layout, the announcements ---------------------------------------------

test('warnings stand by their switch, are told to screen readers, and "keep only" removes the others', async () => {
  const { page, errors } = await h.openPage(suite.browser, suite.server.url);
  await page.evaluate(() => {
    window.announced = [];
    const region = document.getElementById('announcer');
    new MutationObserver((changes) => {
      for (const change of changes) for (const node of change.addedNodes) window.announced.push(node.textContent);
    }).observe(region, { childList: true });
  });
  // A repeated definition typed into the text.
  await page.focus('#editor');
  await page.evaluate(() => {
    const editor = document.getElementById('editor');
    editor.setSelectionRange(editor.value.length, editor.value.length);
  });
  await h.runAndRead(page, () => page.keyboard.type('FS1 KEY STATE CODE=E5\n'));
  await page.waitForFunction(() => document.querySelector('[data-switch="1"] .warnings'));
  const warning = await page.$eval('[data-switch="1"] .warnings li span', (e) => e.textContent);
  assert.equal(warning, 'Line 31 repeats what line 9 defines for FS1. A load sends both, in file order: ' +
    'the foot switch is left with line 31, the one sent last.');
  await page.waitForFunction(() => window.announced.some((t) => t.startsWith('Warning: Line 31 repeats')));
  await page.click('[data-switch="1"] .warnings button');
  await h.settled(page);
  assert.ok(!(await h.editorText(page)).includes('FS1 KEY STATE CODE=E1'));
  assert.equal(await page.$('[data-switch="1"] .warnings'), null);
  assert.equal(await page.$eval('[data-switch="1"] .summary', (e) => e.textContent), 'FS1: while held Right Shift');

  // A macro too long for the model, and the same file on a 3101.
  const long = join(work, 'long-macro.txt');
  writeFileSync(long, 'PID=3102\n' + 'FS4 KEY MACRO CODE=04\n'.repeat(10));
  await h.openFile(page, long);
  await page.click('[data-focus="s4:edit"]');
  const refused = await page.$$eval('[data-switch="4"] .step.refused', (all) => all.length);
  assert.equal(refused, 2);
  assert.match(await page.$eval('[data-switch="4"] .warnings', (e) => e.textContent),
    /The macro from line 2 has 10 steps; the 3102 takes 8\. The analysis refuses steps 9 to 10 \(lines 10 to 11\), but a load sends them all the same\./);
  await page.select('#model', String(0x3101));
  await h.settled(page);
  assert.match(await page.$eval('[data-switch="4"] .warnings', (e) => e.textContent),
    /The 3101 takes no macros: the analysis says "Can not use MACRO" for lines 2 to 11\./);
  assert.deepEqual(errors, []);
  await page.close();
});

test('the layout: the character this keyboard types shows beside a key\'s name, and the note says keys go by position', async () => {
  // A German keyboard, as navigator.keyboard.getLayoutMap() tells it.
  const german = () => {
    const map = new Map([['KeyY', 'z'], ['KeyZ', 'y'], ['Minus', 'ß'], ['KeyA', 'a']]);
    Object.defineProperty(Navigator.prototype, 'keyboard',
      { get: () => ({ getLayoutMap: async () => map }), configurable: true });
  };
  const { page, errors } = await h.openPage(suite.browser, suite.server.url, undefined, german);
  assert.match(await page.$eval('#layout-note', (e) => e.textContent), /sends keys by their position/);
  await h.openFile(page, emptyFile);
  await page.select('#add-switch', '1');
  await page.click('[data-focus="add-switch-button"]');
  await page.click('[data-focus="s1:a0:record"]');
  await page.keyboard.press('KeyY');  // the key labelled Z on a German keyboard
  await h.settled(page);
  assert.equal(await h.editorText(page), 'FS1 KEY STATE CODE=1C\n');
  assert.equal(await page.$eval('#s1-a0-key', (e) => e.textContent), 'Key: Y (types “z” on this keyboard)');
  await page.click('[data-focus="s1:a0:choose"]');
  await page.type('#key-search', 'ß');
  assert.equal(await page.$eval('#key-list [role="option"] .key-name', (e) => e.textContent), 'Minus');
  await page.keyboard.press('Escape');
  assert.deepEqual(errors, []);
  await page.close();
});

// ---- Accessibility in every state --------------------------------------------------------------

test('axe-core finds no WCAG 2.1 A or AA violation in any state of the page', async () => {
  const { page, errors } = await h.openPage(suite.browser, suite.server.url,
    { devices: [kPedal], granted: false, chooserPicks: true });
  await h.checkAxe(page, 'the example loaded');
  await page.click('[data-focus="s2:edit"]');
  await h.checkAxe(page, 'a switch being edited');
  await page.click('[data-focus="s2:a0:record"]');
  await h.checkAxe(page, 'recording');
  await page.keyboard.press('Escape');
  await page.click('[data-focus="s2:a0:choose"]');
  await page.type('#key-search', 'f1');
  await h.checkAxe(page, 'the key list open');
  await page.keyboard.press('Escape');
  await page.click('[data-focus="s4:edit"]');
  await page.click('[data-focus="s4:m0:step1:open"]');
  await h.checkAxe(page, 'a macro being edited');
  await h.openFile(page, join(h.sourceDir, 'tests/kernel/five-lines.txt'));
  await h.loadAndRead(page, () => page.click('#load'));
  await h.checkAxe(page, 'a load\'s result shown');
  const hidden = join(work, 'hidden.txt');
  writeFileSync(hidden, Buffer.from('\xef\xbb\xbfPID=3102\nFS1 KEY STATE CODE=04\x00\n', 'latin1'));
  await h.openFile(page, hidden);
  await h.checkAxe(page, 'bytes the editor cannot show');
  // A macro with steps after its end, a switch not yet in the file, a change refused.
  const notPlayed = join(work, 'not-played.txt');
  writeFileSync(notPlayed, `PID=3102\nFS1 KEY MACRO CODE=04\nFS1 KEY STATE CODE=0\nFS1 KEY MACRO CODE=05 ;${'x'.repeat(232)}\n`);
  await h.openFile(page, notPlayed);
  await page.click('[data-focus="s1:edit"]');
  assert.equal(await page.$$eval('[data-switch="1"] .step.not-played', (all) => all.length), 1);
  await page.click('[data-focus="s1:m0:step2:open"]');
  await page.click('label[for="s1-m0-step2-mod-1"]');
  assert.equal(await page.$eval('#pedals-message', (e) => e.hidden), false);
  await page.select('#add-switch', '5');
  await page.click('[data-focus="add-switch-button"]');
  await h.checkAxe(page, 'steps not played, a new switch, a change refused');
  assert.deepEqual(errors, []);
  await page.close();
});
