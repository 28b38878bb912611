// The pedals view on the real page, as a person uses it: random files and
// random sequences of clicks on the view's buttons, its radios, check boxes
// and selects, lines typed into the editor (and acted on at once, inside
// the debounce), Analyse, Ctrl+Z and Ctrl+Shift+Z, and other files opened
// over unsaved changes. After every step the focus is on a control that is
// there and enabled, no dialog is left open, and the view shows what a
// fresh reading of the editor's text gives (the module's description of it,
// in Node); at the end, Undo back to the start saves the opened bytes.
//
// FSPROG_VIEW_PROPERTY_RUNS (default 100) sets the number of sequences;
// FSPROG_VIEW_PROPERTY_SEED, FSPROG_VIEW_PROPERTY_PATH and
// FSPROG_VIEW_PROPERTY_REPLAY (the seed, the path and the counterexample's
// replayPath that a failure prints) replay it.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import fc from 'fast-check';
import { DefinitionDocument } from '../../web/page/document.js';
import { switchModels, switchSummary } from '../../web/page/switches.js';
import { LineKind } from '../../web/page/core.js';
import { startCore } from './core_node.mjs';
import * as h from './harness.mjs';

const suite = h.servePageInBrowser();
const { describe: describeBytes } = await startCore();
let work;
before(() => {
  work = mkdtempSync(join(tmpdir(), 'fsprog-viewprops-'));
});
after(() => rmSync(work, { recursive: true, force: true }));

// ---- Files ------------------------------------------------------------------------

// A file is its name and its bytes as a latin1 string, which prints whole on a failure.
const read = (path) => readFileSync(path, 'latin1');
const golden = [['TolvarCode.txt', read(join(h.sourceDir, 'examples/TolvarCode.txt'))],
  ...readdirSync(join(h.sourceDir, 'tests/cases')).filter((name) => name.endsWith('.txt') && name !== 'CMakeLists.txt')
    .map((name) => [name, read(join(h.sourceDir, 'tests/cases', name))])];
const bytesOf = (file) => Buffer.from(file.bytes, 'latin1');
const kCodes = ['00', '04', '0b', '1e', '28', 'e1', 'fd', 'fe'];
const lineArb = fc.oneof(
  { weight: 4, arbitrary: fc.record({
    n: fc.integer({ min: 0, max: 10 }), mode: fc.integer({ min: 1, max: 4 }), code: fc.constantFrom(...kCodes),
    ctrl: fc.boolean(), comment: fc.constantFrom('', ' ; note', ';x'),
  }).map(({ n, mode, code, ctrl, comment }) => `${n <= 8 ? 'FS' : 'AUX'}${n} ` +
    `${['KEY STATE', 'FRONT EDGE', 'REAR EDGE', 'KEY MACRO'][mode - 1]} CODE=${code}${ctrl ? ' CTRL=1' : ''}${comment}`) },
  fc.constantFrom('PID=3102', 'PID=3103', 'NOSAVE', 'DEFAULT_TBL', '; a comment', '', 'junk line',
    'FS4 KEY MACRO CODE=04\x00; after a NUL', 'FS2 FRONT EDGE CODE=06 ; caf\xe9',
    `FS3 KEY STATE CODE=04 ;${'c'.repeat(260)}`),
);
const fileArb = fc.oneof(
  fc.constantFrom(...golden).map(([name, bytes]) => ({ name, bytes })),
  fc.record({ lines: fc.array(lineArb, { minLength: 1, maxLength: 10 }), bom: fc.boolean(), crlf: fc.boolean() })
    .map(({ lines, bom, crlf }) => ({
      name: 'generated.txt',
      bytes: (`${bom ? '\xef\xbb\xbf' : ''}${lines.join(crlf ? '\r\n' : '\n')}${crlf ? '\r\n' : '\n'}`),
    })),
);
const show = (file) => `${file.name} ${JSON.stringify(file.bytes)}`;

// ---- What the page shows, and what it should ------------------------------------------

async function settled(page) {
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
}

const onBody = (page) => page.evaluate(() => !document.activeElement || document.activeElement === document.body);

// The focus after a step: on a control that is there, enabled and shown,
// and no dialog left open.
async function checkFocus(page, what, placed) {
  const focus = await page.evaluate(() => {
    const active = document.activeElement;
    const name = (e) => (e ? `${e.tagName.toLowerCase()}${e.id ? `#${e.id}` : ''}${e.dataset && e.dataset.focus ? `[${e.dataset.focus}]` : ''}` : 'none');
    return {
      name: name(active),
      body: !active || active === document.body || active === document.documentElement,
      connected: !!active && active.isConnected,
      disabled: !!active && active.disabled === true,
      hidden: !!active && !!active.closest('[hidden]'),
      dialogs: [...document.querySelectorAll('dialog[open]')].map((d) => d.id),
    };
  });
  // After an action of the view, or wherever it was somewhere before the
  // step (a new page starts with it on the body).
  if (placed) assert.ok(!focus.body, `${what}: the focus fell to the page's body`);
  assert.ok(focus.connected && !focus.disabled && !focus.hidden, `${what}: the focus is on ${focus.name}, ` +
    `which is ${!focus.connected ? 'gone' : focus.disabled ? 'disabled' : 'hidden'}`);
  assert.deepEqual(focus.dialogs, [], `${what}: a dialog was left open`);
}

// The view against the module's description of the editor's text, read as
// the file last opened changed to that text.
async function checkView(page, opened, what) {
  const shown = await page.evaluate(() => ({
    text: document.getElementById('editor').value,
    summaries: [...document.querySelectorAll('#pedals-body .summary')].map((e) => e.textContent),
    model: document.getElementById('model')?.value ?? null,
    nosave: document.getElementById('nosave')?.checked ?? null,
    defaultTable: document.getElementById('default-tbl')?.checked ?? null,
  }));
  const fresh = new DefinitionDocument(opened.name, Uint8Array.from(bytesOf(opened)));
  fresh.applyText(shown.text);
  const description = describeBytes(fresh.toBytes());
  const hasPid = description.lines.some((info) => info.kind === LineKind.Pid);
  const expected = {
    summaries: switchModels(description).filter((m) => m.assignments.length + m.macros.length > 0)
      .map((m) => switchSummary(m, description.productId)),
    model: hasPid ? String(description.productId) : '',
    nosave: description.lines.some((info) => info.kind === LineKind.NoSave),
    defaultTable: description.lines.some((info) => info.kind === LineKind.DefaultTable),
  };
  // A switch added in the view, or one with only lines that do nothing, is
  // shown with nothing yet; those are left aside.
  const actual = {
    summaries: shown.summaries.filter((text) => !text.endsWith(': nothing yet (not in the file until it has a key)')),
    model: shown.model, nosave: shown.nosave, defaultTable: shown.defaultTable,
  };
  assert.deepEqual(actual, expected, `${what}: the view is not the text's`);
}

async function chord(page, modifiers, key) {
  for (const m of modifiers) await page.keyboard.down(m);
  await page.keyboard.press(key);
  for (const m of [...modifiers].reverse()) await page.keyboard.up(m);
}

// ---- The steps ------------------------------------------------------------------------

// The view's buttons a person can use now (the recorder's and the key
// list's are driven with keys below).
const kButtons = '#pedals-body button[data-action]:not([disabled])';
const kInputs = '#pedals-body input[type=radio]:not(:checked):not([disabled]), ' +
  '#pedals-body input[type=checkbox]:not([disabled]), #pedals-body select';

// Scrolls the pick-th of the controls to the middle of the screen and says
// where it is and what it is; window.clicked will name the control that the
// next click lands on ('' when none).
async function pickAmong(page, selector, pick) {
  return page.evaluate((all, n) => {
    const controls = [...document.querySelectorAll(all)].filter((e) => !e.closest('[hidden]'));
    if (controls.length === 0) return null;
    window.clicked = null;
    document.addEventListener('click', (event) => {
      const on = event.target instanceof Element ? event.target.closest('button, input, select, label') : null;
      window.clicked = on ? on.dataset.focus || on.id || on.tagName.toLowerCase() : '';
    }, { capture: true, once: true });
    const control = controls[n % controls.length];
    control.scrollIntoView({ block: 'center' });
    const box = control.getBoundingClientRect();
    return {
      x: box.x + box.width / 2, y: box.y + box.height / 2, index: n % controls.length,
      select: control.tagName === 'SELECT',
      name: `${control.tagName.toLowerCase()}[${control.dataset.focus || control.id}]` +
        `${control.dataset.action ? ` ${control.dataset.action}` : ''}`,
    };
  }, selector, pick);
}

// Clicks a button of the view with the mouse, where it is on screen (after
// typing, the view may be drawn anew under the mouse, as it would be under a
// person's). A recorder that opens gets keys (Escape ends one that records
// steps), the key list a search and Enter. Returns whether the click landed
// on a control: one that lands beside the controls moves the focus to the
// page's body in every browser, and is no action of the view.
async function clickButton(real, pick, keys) {
  const { page, log } = real;
  const chosen = await pickAmong(page, kButtons, pick);
  if (!chosen) {
    log.push('(no button)');
    return false;
  }
  await page.mouse.click(chosen.x, chosen.y);
  const clicked = await page.evaluate(() => window.clicked);
  log.push(`click ${chosen.name}${clicked === null || clicked === chosen.name.replace(/^\w+\[(.*?)\].*$/, '$1') ? ''
    : `: the view was drawn anew, the click landed on ${clicked || 'no control'}`}`);
  const opened = await page.evaluate(() => ({
    recorder: !document.getElementById('recorder').hidden,
    steps: document.getElementById('recorder-stop').textContent === 'Stop recording',
    picker: document.getElementById('key-picker').open,
  }));
  if (opened.recorder && !opened.steps) {
    await page.keyboard.press(keys[0]);
  } else if (opened.recorder) {
    for (const key of keys) await page.keyboard.press(key);
    await page.keyboard.press('Escape');
  } else if (opened.picker) {
    await page.keyboard.type(keys.length > 1 ? 'f5' : 'enter');
    await page.keyboard.press('Enter');
    if (await page.$eval('#key-picker', (d) => d.open)) await page.keyboard.press('Escape');
  }
  return !!clicked;
}

class ClickCommand {
  constructor(pick, keys) { Object.assign(this, { pick, keys }); }
  check() { return true; }
  async run(model, real) {
    const acted = await clickButton(real, this.pick, this.keys);
    await afterStep(model, real, real.log.at(-1), acted);
  }
  toString() { return `click(${this.pick}, ${this.keys.join('+')})`; }
}

class ChangeCommand {
  constructor(pick, choice) { Object.assign(this, { pick, choice }); }
  check() { return true; }
  async run(model, real) {
    const { page, log } = real;
    const chosen = await pickAmong(page, kInputs, this.pick);
    if (!chosen) return;
    let acted = true;
    if (chosen.select) {
      const select = (await page.$$(kInputs))[chosen.index];
      const values = await select.evaluate((e) => [...e.options].map((o) => o.value));
      const value = values[this.choice % values.length];
      log.push(`select ${value} in ${chosen.name}`);
      // As a person does: into the list with the mouse, then the choice.
      await select.focus();
      await select.select(value);
    } else {
      await page.mouse.click(chosen.x, chosen.y);
      acted = !!(await page.evaluate(() => window.clicked));
      log.push(`click ${chosen.name}${acted ? '' : ': the click landed on no control'}`);
    }
    await afterStep(model, real, real.log.at(-1), acted);
  }
  toString() { return `change(${this.pick}, ${this.choice})`; }
}

class TypeCommand {
  constructor(at, text, actAt) { Object.assign(this, { at, text, actAt }); }
  check() { return true; }
  async run(model, real) {
    const { page, log } = real;
    const line = await page.$eval('#editor', (editor, at) => {
      const starts = [0];
      for (let i = editor.value.indexOf('\n'); i >= 0; i = editor.value.indexOf('\n', i + 1)) starts.push(i + 1);
      const k = at % starts.length;
      editor.focus();
      editor.setSelectionRange(starts[k], starts[k]);
      return k + 1;
    }, this.at);
    log.push(`type ${JSON.stringify(this.text)} + Enter at line ${line}`);
    await page.keyboard.type(this.text);
    await page.keyboard.press('Enter');
    // Right after typing, before the view's next frame and the analysis.
    const acted = this.actAt === null || await clickButton(real, this.actAt, ['KeyB']);
    await afterStep(model, real, log.slice(this.actAt === null ? -1 : -2).join(', then '), acted);
  }
  toString() { return `type(${this.at}, ${JSON.stringify(this.text)}, ${this.actAt})`; }
}

class AnalyseCommand {
  check() { return true; }
  async run(model, real) {
    real.log.push('click Analyse');
    await h.runAndRead(real.page, () => real.page.click('#analyse'));
    await afterStep(model, real, 'Analyse');
  }
  toString() { return 'analyse'; }
}

class UndoCommand {
  constructor(redo) { this.redo = redo; }
  check() { return true; }
  async run(model, real) {
    real.log.push(this.redo ? 'Ctrl+Shift+Z' : 'Ctrl+Z');
    const placed = !(await onBody(real.page));
    await chord(real.page, this.redo ? ['Control', 'Shift'] : ['Control'], 'KeyZ');
    await afterStep(model, real, real.log.at(-1), placed);
  }
  toString() { return this.redo ? 'redo' : 'undo'; }
}

class OpenCommand {
  constructor(file, discard) { Object.assign(this, { file, discard }); }
  check() { return true; }
  async run(model, real) {
    const { page, log } = real;
    const placed = !(await onBody(page));
    const path = join(real.dir, this.file.name);
    writeFileSync(path, bytesOf(this.file));
    const runs = await page.$eval('#result', (e) => Number(e.dataset.runs || 0));
    const input = await page.$('#file-input');
    await input.uploadFile(path);
    await page.waitForFunction((n) => document.getElementById('discard').open ||
      Number(document.getElementById('result').dataset.runs || 0) > n, { polling: 'raf' }, runs);
    let opened = true;
    if (await page.$eval('#discard', (dialog) => dialog.open)) {
      opened = this.discard;
      await page.click(this.discard ? '#discard-open' : '#discard-keep');
      if (opened) {
        await page.waitForFunction((n) => Number(document.getElementById('result').dataset.runs || 0) > n,
          { polling: 'raf' }, runs);
      }
    }
    log.push(`open ${show(this.file)}${opened ? '' : ': kept editing'}`);
    if (opened) model.opened = this.file;
    await afterStep(model, real, log.at(-1), placed);
  }
  toString() { return `open(${show(this.file)}, ${this.discard ? 'discard' : 'keep'})`; }
}

async function afterStep(model, real, what, placed = true) {
  await settled(real.page);
  await checkFocus(real.page, what, placed);
  await checkView(real.page, model.opened, what);
}

const keyArb = fc.array(fc.constantFrom('KeyA', 'KeyQ', 'Digit3', 'F5', 'Enter'), { minLength: 1, maxLength: 2 });
const commandArb = fc.commands([
  fc.tuple(fc.nat(), keyArb).map(([pick, keys]) => new ClickCommand(pick, keys)),
  fc.tuple(fc.nat(), keyArb).map(([pick, keys]) => new ClickCommand(pick, keys)),
  fc.tuple(fc.nat(), fc.nat()).map(([pick, choice]) => new ChangeCommand(pick, choice)),
  fc.tuple(fc.nat(), fc.constantFrom('; note', 'FS5 KEY STATE CODE=04', 'PID=3103', 'fs1 key macro code=0b'),
    fc.option(fc.nat(), { nil: null })).map(([at, text, actAt]) => new TypeCommand(at, text, actAt)),
  fc.constant(new AnalyseCommand()),
  fc.boolean().map((redo) => new UndoCommand(redo)),
  fc.constant(new UndoCommand(false)),
  fc.tuple(fileArb, fc.boolean()).map(([file, discard]) => new OpenCommand(file, discard)),
], { maxCommands: 14, replayPath: process.env.FSPROG_VIEW_PROPERTY_REPLAY });

test('random steps on the view keep the focus on a control and the view on the text; Undo gives back the bytes', async () => {
  const runs = Number(process.env.FSPROG_VIEW_PROPERTY_RUNS || 100);
  const seed = process.env.FSPROG_VIEW_PROPERTY_SEED ? Number(process.env.FSPROG_VIEW_PROPERTY_SEED)
    : Math.floor(Math.random() * 0x7fffffff);
  const path = process.env.FSPROG_VIEW_PROPERTY_PATH;
  console.log(`seed ${seed} (FSPROG_VIEW_PROPERTY_SEED=${seed} replays this run)`);
  let sequences = 0;
  let steps = 0;
  await fc.assert(fc.asyncProperty(fileArb, commandArb, async (file, commands) => {
    ++sequences;
    const { page, errors } = await h.openPage(suite.browser, suite.server.url);
    const dir = mkdtempSync(join(work, 'run-'));
    const real = { page, dir, log: [], saved: await h.downloads(page, dir) };
    const model = { opened: file };
    try {
      await new OpenCommand(file, true).run(model, real);
      await fc.asyncModelRun(() => ({ model, real }), commands);
      steps += real.log.length;
      // Undo to the start: the bytes of the file opened last.
      real.log.push('Ctrl+Z to the start, then Save');
      for (let i = 0; i < 500 && !(await page.$eval('#undo', (b) => b.disabled)); ++i) {
        await chord(page, ['Control'], 'KeyZ');
      }
      await settled(page);
      await checkView(page, model.opened, 'all undone');
      const bytes = await real.saved(model.opened.name);
      assert.equal(bytes.toString('latin1'), model.opened.bytes, 'all undone: the bytes as opened');
      assert.deepEqual(errors, [], 'the page reported no error');
    } catch (error) {
      error.message += `\nwhat was done:\n  ${real.log.join('\n  ')}`;
      throw error;
    } finally {
      await page.close();
      rmSync(dir, { recursive: true, force: true });
    }
  }), { numRuns: runs, seed, path, endOnFailure: !!path });
  console.log(`${sequences} sequences, ${steps} steps`);
});
