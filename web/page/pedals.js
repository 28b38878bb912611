// The pedals view: every switch the file defines, in words, and the
// controls that change them. It is drawn anew from the program's
// description of the file after every change, the text's or its own, so
// the view and the text always show the same file; its own edits go
// through the text writer. Every control is a real form control with a
// visible label, reachable with Tab in reading order; the focus stays on
// the same control across a redraw.

import { LineKind, Mode } from './core.js';
import { MODIFIERS } from './keys.js';
import { KeyRecorder } from './recorder.js';
import {
  ignoredLines, kModels, kModes, kSwitchNumbers, keyWords, modePhrase, stepLimit, switchModels,
  switchSummary, switchWarnings,
} from './switches.js';
import {
  addKeyLine, removeLines, setFlag, setKeyLine, setModel, swapLines, switchLines, switchName,
} from './writer.js';

/** @typedef {import('./core.js').Description} Description */
/** @typedef {import('./core.js').LineInfo} LineInfo */
/** @typedef {import('./document.js').DefinitionDocument} DefinitionDocument */
/** @typedef {import('./switches.js').SwitchModel} SwitchModel */
/** @typedef {import('./recorder.js').RecordedKey} RecordedKey */
/** @typedef {import('./key_picker.js').KeyPicker} KeyPicker */

/**
 * A change of the file: it edits the document, knowing the description of
 * the file as it stands.
 * @callback Change
 * @param {DefinitionDocument} doc
 * @param {Description} description
 * @returns {void}
 */

/**
 * @typedef {object} PedalsOptions
 * @property {(change: Change, focus: string, announcement?: string, label?: string) => void} edit
 *   applies a change, then draws the view again with the focus on `focus`; `label`
 *   names the change for Undo where there is no announcement
 * @property {(text: string) => void} announce  tells screen readers
 * @property {KeyPicker} picker
 * @property {HTMLElement} recorder  the panel that records keys (#recorder)
 * @property {(usage: number) => string} typed  what this keyboard types for a key, or ''
 */

/**
 * Where a chosen key goes.
 * @typedef {{line: LineInfo} | {newStepAfter: number, switchNumber: number}} KeyTarget
 */

/**
 * Makes an element.
 * @param {string} tag
 * @param {Record<string, string | boolean | number | undefined>} [attributes]
 * @param {(Node | string)[]} [children]
 * @returns {HTMLElement}
 */
function h(tag, attributes = {}, children = []) {
  const element = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes)) {
    if (value === undefined || value === false) continue;
    if (name === 'className') element.className = String(value);
    else if (name === 'text') element.textContent = String(value);
    else element.setAttribute(name, value === true ? '' : String(value));
  }
  element.append(...children);
  return element;
}

export class PedalsView {
  /**
   * @param {HTMLElement} root  the part of the view that is drawn anew
   * @param {PedalsOptions} options
   */
  constructor(root, options) {
    this.root = root;
    this.options = options;
    /** @type {number | null} the switch whose editor is open */
    this.open = null;
    /** @type {string} the macro step whose key editor is open: "switch:line" */
    this.openStep = '';
    /** @type {Description | null} */
    this.description = null;
    /** @type {Set<string>} warnings shown by the last drawing */
    this.warningsShown = new Set();
    /** @type {KeyRecorder | null} */
    this.recording = null;
    root.addEventListener('click', (event) => this.click(event));
    root.addEventListener('change', (event) => this.change(event));
  }

  /**
   * Draws the view for a description of the file.
   * @param {Description} description
   * @param {string} [focus]  the control to give the focus to; else it stays where it was
   */
  render(description, focus) {
    const active = /** @type {HTMLElement | null} */ (document.activeElement);
    const keep = focus || (active && this.root.contains(active) ? active.dataset.focus || '' : '');
    this.description = description;
    const models = switchModels(description);
    if (this.open !== null && !models.some((m) => m.switchNumber === this.open)) this.open = null;
    /** @type {string[]} */
    const warnings = [];
    this.root.replaceChildren(
      this.settings(description),
      this.switchList(models, description, warnings),
      this.adder(models),
      this.ignored(description));
    // Warnings that appear are told; those the user has seen stay quiet.
    const fresh = warnings.filter((text) => !this.warningsShown.has(text));
    this.warningsShown = new Set(warnings);
    if (fresh.length > 0 && this.warningsShown.size > 0) {
      this.options.announce(`Warning: ${fresh.join(' ')}`);
    }
    if (keep) {
      const target = this.findFocus(keep);
      if (target) {
        target.focus();
      } else if (focus || (active && !document.body.contains(active))) {
        // The control went with the change: the nearest thing that stays.
        const fallback = /** @type {HTMLElement | null} */ (this.root.querySelector(
          this.open !== null ? `[data-focus="s${this.open}:edit"]` : '[data-focus="add-switch"]'));
        if (fallback) fallback.focus();
      }
    }
  }

  /** Closes every editor: a new file starts with its switches in words. */
  reset() {
    this.open = null;
    this.openStep = '';
    this.warningsShown = new Set();
  }

  /**
   * Shows why the view cannot follow the file, in place of the switches.
   * @param {string} text
   */
  unavailable(text) {
    this.description = null;
    this.warningsShown = new Set();
    this.root.replaceChildren(h('p', { className: 'notice-inline', role: 'note', text }));
  }

  // ---- Model and flags -------------------------------------------------------

  /** @param {Description} description */
  settings(description) {
    const pid = description.lines.find((info) => info.kind === LineKind.Pid);
    const productId = pid ? description.productId : null;
    const select = /** @type {HTMLSelectElement} */ (h('select', {
      id: 'model', 'data-focus': 'model', 'aria-describedby': 'model-help',
    }));
    select.append(h('option', { value: '', text: 'Not set (no PID line)' }));
    for (const model of kModels) {
      select.append(h('option', { value: String(model.productId), text: model.label }));
    }
    if (productId !== null && !kModels.some((m) => m.productId === productId)) {
      select.append(h('option', {
        value: String(productId), text: `${productId.toString(16)}: a model this page does not know`,
      }));
    }
    select.value = productId === null ? '' : String(productId);
    const pidLines = description.lines.filter((info) => info.kind === LineKind.Pid);
    const help = productId === null
      ? 'The foot switch is looked up by its product id. Without a PID line no foot switch is found, and a load ends with "Device not found !".'
      : `The foot switch is looked up by this product id (the PID line${pidLines.length > 1 ? 's' : ''}, ` +
        `line ${pidLines.map((info) => info.line).join(', ')}), and macros are checked against it.`;
    const flag = (/** @type {string} */ id, /** @type {boolean} */ on, /** @type {string} */ label,
      /** @type {string} */ explain) => h('div', { className: 'check' }, [
      h('input', { type: 'checkbox', id, 'data-focus': id, checked: on, 'aria-describedby': `${id}-help` }),
      h('label', { for: id, text: label }),
      h('p', { id: `${id}-help`, className: 'explain', text: explain }),
    ]);
    const nosave = description.lines.some((info) => info.kind === LineKind.NoSave);
    const defaultTable = description.lines.some((info) => info.kind === LineKind.DefaultTable);
    return h('div', { className: 'settings' }, [
      h('div', { className: 'field' }, [h('label', { for: 'model', text: 'Model' }), select]),
      h('p', { id: 'model-help', className: 'explain', text: help }),
      flag('nosave', nosave, 'Do not save the settings in the foot switch (NOSAVE)',
        'The foot switch uses them until it is unplugged, then goes back to what it had saved.'),
      flag('default-tbl', defaultTable, 'Go back to the default table (DEFAULT_TBL)',
        'The foot switch returns to the settings it came with; the switches in this file are ignored.'),
    ]);
  }

  // ---- The switches ----------------------------------------------------------

  /**
   * @param {SwitchModel[]} models
   * @param {Description} description
   * @param {string[]} warnings  collects every warning shown
   */
  switchList(models, description, warnings) {
    if (models.length === 0) {
      return h('p', { className: 'empty', text: 'No switch is defined yet. Add one below.' });
    }
    const list = h('ul', { className: 'switches', 'aria-labelledby': 'switches-heading' });
    for (const model of models) {
      const n = model.switchNumber;
      const name = switchName(n);
      const open = this.open === n;
      const item = h('li', { className: 'switch', 'data-switch': n }, [
        h('h3', { id: `sw-${n}-title`, className: 'summary', text: switchSummary(model, description.productId) }),
      ]);
      const notes = switchWarnings(model, description.productId);
      if (notes.length > 0) {
        const warningList = h('ul', { className: 'warnings', 'aria-label': `Warnings about ${name}` });
        notes.forEach((warning, i) => {
          warnings.push(warning.text);
          const entry = h('li', {}, [h('span', { text: warning.text })]);
          if (warning.remove.length > 0 && warning.fix) {
            entry.append(' ', h('button', {
              type: 'button', 'data-action': 'remove-lines', 'data-lines': warning.remove.join(','),
              'data-focus': `s${n}:warn${i}`, text: warning.fix,
            }));
          }
          warningList.append(entry);
        });
        item.append(warningList);
      }
      item.append(h('div', { className: 'buttons' }, [
        h('button', {
          type: 'button', 'data-action': 'toggle', 'data-switch': n, 'data-focus': `s${n}:edit`,
          'aria-expanded': open ? 'true' : 'false', 'aria-controls': `sw-${n}-editor`,
          text: open ? `Close ${name}` : `Edit ${name}`,
        }),
        h('button', { type: 'button', 'data-action': 'remove-switch', 'data-switch': n,
          'data-focus': `s${n}:remove`, text: `Remove ${name}` }),
      ]));
      if (open) item.append(this.editor(model, description));
      list.append(item);
    }
    return h('div', {}, [h('h3', { id: 'switches-heading', className: 'visually-hidden', text: 'Switches' }), list]);
  }

  /** @param {SwitchModel[]} models */
  adder(models) {
    const used = new Set(models.map((m) => m.switchNumber));
    const free = kSwitchNumbers.filter((n) => !used.has(n));
    const select = h('select', { id: 'add-switch', 'data-focus': 'add-switch' },
      free.map((n) => h('option', { value: String(n), text: switchName(n) })));
    return h('div', { className: 'add-switch field' }, [
      h('label', { for: 'add-switch', text: 'Add a switch' }),
      select,
      h('button', { type: 'button', 'data-action': 'add-switch', 'data-focus': 'add-switch-button',
        disabled: free.length === 0, text: 'Add' }),
    ]);
  }

  /** @param {Description} description */
  ignored(description) {
    const notes = ignoredLines(description);
    const over = description.lines.filter((info) => info.overLong);
    if (notes.length === 0 && over.length === 0) return h('div');
    const list = h('ul', { 'aria-labelledby': 'ignored-heading' });
    for (const note of notes) list.append(h('li', { text: note.text }));
    for (const info of over) {
      list.append(h('li', { text: `Line ${info.line} is longer than 255 characters; the rest of it is ignored.` }));
    }
    return h('div', { className: 'ignored' }, [h('h3', { id: 'ignored-heading', text: 'Lines that do nothing' }), list]);
  }

  // ---- One switch's editor -----------------------------------------------------

  /**
   * @param {SwitchModel} model
   * @param {Description} description
   */
  editor(model, description) {
    const n = model.switchNumber;
    const editor = h('div', { id: `sw-${n}-editor`, className: 'switch-editor', role: 'group',
      'aria-labelledby': `sw-${n}-title` });
    model.assignments.forEach((info, i) => editor.append(this.assignment(info, `s${n}:a${i}`)));
    const limit = stepLimit(description.productId);
    model.macros.forEach((steps, j) => editor.append(this.macro(n, steps, `s${n}:m${j}`, limit)));
    const usedModes = new Set(model.assignments.map((info) => info.mode));
    editor.append(h('div', { className: 'buttons' }, [
      h('button', { type: 'button', 'data-action': 'add-assignment', 'data-switch': n,
        'data-focus': `s${n}:add-assignment`, disabled: usedModes.size === 3,
        text: 'Add an assignment' }),
      h('button', { type: 'button', 'data-action': 'add-macro', 'data-switch': n,
        'data-focus': `s${n}:add-macro`, text: model.macros.length > 0 ? 'Record another macro' : 'Record a macro' }),
    ]));
    return editor;
  }

  /**
   * One key line in a key mode: its mode, key and modifiers.
   * @param {LineInfo} info
   * @param {string} key  the focus key's prefix
   */
  assignment(info, key) {
    const id = `line-${info.line}`;
    const box = h('fieldset', { className: 'assignment', 'data-line': info.line }, [
      h('legend', { text: `Line ${info.line}: ${modePhrase(info.mode)} ${keyWords(info.value, info.combination)}` }),
    ]);
    const modes = h('fieldset', { className: 'modes' }, [h('legend', { text: 'Mode' })]);
    for (const choice of kModes) {
      const radio = `${id}-mode-${choice.mode}`;
      modes.append(h('div', { className: 'choice' }, [
        h('input', { type: 'radio', name: `${id}-mode`, id: radio, value: choice.mode,
          checked: choice.mode === info.mode, 'data-action': 'mode', 'data-line': info.line,
          'data-focus': `${key}:mode${choice.mode}`, 'aria-describedby': `${radio}-explain` }),
        h('label', { for: radio, text: choice.label }),
        h('span', { id: `${radio}-explain`, className: 'explain', text: choice.explain }),
      ]));
    }
    box.append(modes, this.keyEditor(info, key),
      h('button', { type: 'button', 'data-action': 'remove-lines', 'data-lines': String(info.line),
        'data-focus': `${key}:remove`, text: 'Remove this assignment' }));
    return box;
  }

  /**
   * The key of a line: what it is, and how to change it.
   * @param {LineInfo} info
   * @param {string} key
   */
  keyEditor(info, key) {
    const id = `line-${info.line}`;
    const code = info.value;
    const typed = code >= 0 && code <= 0xff ? this.options.typed(code) : '';
    const now = h('p', { id: `${id}-key`, className: 'key-now' }, [
      'Key: ', h('strong', { text: keyWords(code, info.combination, info.mode === Mode.Macro) }),
      typed ? ` (types “${typed}” on this keyboard)` : '',
    ]);
    const mods = h('fieldset', { className: 'mods' }, [h('legend', { text: 'Held with the key' })]);
    for (const modifier of MODIFIERS) {
      const box = `${id}-mod-${modifier.bit}`;
      const input = h('input', {
        type: 'checkbox', id: box, 'data-action': 'modifier', 'data-line': info.line,
        'data-bit': modifier.bit, 'data-focus': `${key}:mod${modifier.bit}`,
        checked: (info.combination & modifier.bit) !== 0,
      });
      mods.append(h('span', { className: 'check-inline' }, [input, h('label', { for: box, text: modifier.label })]));
    }
    return h('div', { className: 'key-editor' }, [
      now,
      h('div', { className: 'buttons' }, [
        h('button', { type: 'button', 'data-action': 'record', 'data-line': info.line,
          'data-focus': `${key}:record`, 'aria-describedby': `${id}-key`, text: 'Record a key' }),
        h('button', { type: 'button', 'data-action': 'choose', 'data-line': info.line,
          'data-focus': `${key}:choose`, 'aria-describedby': `${id}-key`, text: 'Choose from the list' }),
      ]),
      mods,
    ]);
  }

  /**
   * A macro: its steps, in order, each with its controls.
   * @param {number} n
   * @param {LineInfo[]} steps
   * @param {string} key
   * @param {number | null} limit
   */
  macro(n, steps, key, limit) {
    const count = limit ? `${steps.length} of ${limit} steps` : `${steps.length} step${steps.length === 1 ? '' : 's'}`;
    const box = h('fieldset', { className: 'macro' }, [
      h('legend', { text: `Macro from line ${steps[0].line}: ${count}` }),
    ]);
    if (limit === 0) box.append(h('p', { className: 'explain', text: 'This model takes no macros.' }));
    const list = h('ol', { className: 'steps' });
    steps.forEach((info, k) => {
      const stepKey = `${key}:step${k}`;
      const text = `Step ${k + 1}: ${keyWords(info.value, info.combination, true)} (line ${info.line})`;
      const item = h('li', { className: info.refused ? 'step refused' : 'step' }, [
        h('span', { id: `line-${info.line}-step`, text }),
      ]);
      if (info.refused) {
        item.append(' ', h('strong', { className: 'flag', text: `beyond the ${limit} steps this model takes` }));
      }
      const open = this.openStep === `${n}:${info.line}`;
      item.append(h('div', { className: 'buttons' }, [
        h('button', { type: 'button', 'data-action': 'open-step', 'data-switch': n, 'data-line': info.line,
          'aria-expanded': open ? 'true' : 'false', 'data-focus': `${stepKey}:open`,
          'data-line-focus': `line${info.line}:open`,
          'aria-describedby': `line-${info.line}-step`, text: open ? 'Close step' : 'Change step' }),
        h('button', { type: 'button', 'data-action': 'swap', 'data-a': info.line,
          'data-b': k > 0 ? steps[k - 1].line : '', disabled: k === 0,
          'data-focus': `${stepKey}:up`, 'data-then': `${key}:step${k - 1}:up`,
          'aria-describedby': `line-${info.line}-step`, text: 'Move up' }),
        h('button', { type: 'button', 'data-action': 'swap', 'data-a': info.line,
          'data-b': k + 1 < steps.length ? steps[k + 1].line : '', disabled: k + 1 === steps.length,
          'data-focus': `${stepKey}:down`, 'data-then': `${key}:step${k + 1}:down`,
          'aria-describedby': `line-${info.line}-step`, text: 'Move down' }),
        h('button', { type: 'button', 'data-action': 'remove-lines', 'data-lines': String(info.line),
          'data-focus': `${stepKey}:remove`, 'aria-describedby': `line-${info.line}-step`,
          text: 'Remove step' }),
      ]));
      if (open) item.append(this.keyEditor(info, stepKey));
      list.append(item);
    });
    const last = steps[steps.length - 1].line;
    box.append(list, h('div', { className: 'buttons' }, [
      h('button', { type: 'button', 'data-action': 'record-steps', 'data-switch': n, 'data-after': last,
        'data-focus': `${key}:record-steps`, text: 'Record more steps' }),
      h('button', { type: 'button', 'data-action': 'add-step', 'data-switch': n, 'data-after': last,
        'data-code': 0xfd, 'data-focus': `${key}:pauseA`, text: 'Add pause A' }),
      h('button', { type: 'button', 'data-action': 'add-step', 'data-switch': n, 'data-after': last,
        'data-code': 0xfe, 'data-focus': `${key}:pauseB`, text: 'Add pause B' }),
      h('button', { type: 'button', 'data-action': 'choose-step', 'data-switch': n, 'data-after': last,
        'data-focus': `${key}:choose-step`, text: 'Add a step from the list' }),
      h('button', { type: 'button', 'data-action': 'remove-lines',
        'data-lines': steps.map((s) => s.line).join(','), 'data-focus': `${key}:remove`,
        text: 'Remove this macro' }),
    ]));
    return box;
  }

  // ---- What the controls do ------------------------------------------------------

  /** @param {number} line */
  info(line) {
    const description = /** @type {Description} */ (this.description);
    return /** @type {LineInfo} */ (description.lines.find((info) => info.line === line));
  }

  /** @param {Event} event */
  click(event) {
    const button = /** @type {HTMLElement | null} */ (
      /** @type {HTMLElement} */ (event.target).closest('button[data-action]'));
    if (!button || !this.description) return;
    const data = button.dataset;
    const n = Number(data.switch);
    const edit = this.options.edit;
    switch (data.action) {
      case 'toggle':
        this.open = this.open === n ? null : n;
        this.openStep = '';
        this.render(this.description, `s${n}:edit`);
        break;
      case 'remove-switch':
        edit((doc, description) => removeLines(doc, switchLines(description, n)), 'add-switch',
          `${switchName(n)} removed.`);
        break;
      case 'add-switch': {
        const select = /** @type {HTMLSelectElement} */ (this.root.querySelector('#add-switch'));
        const chosen = Number(select.value);
        this.open = chosen;
        edit((doc, description) => {
          addKeyLine(doc, description, chosen, { mode: Mode.KeyState, code: 0, combination: 0 });
        }, `s${chosen}:a0:record`, `${switchName(chosen)} added, while held, with no key yet.`);
        break;
      }
      case 'add-assignment': {
        const model = switchModels(this.description).find((m) => m.switchNumber === n);
        const used = new Set(model ? model.assignments.map((info) => info.mode) : []);
        const mode = [Mode.KeyState, Mode.FrontEdge, Mode.RearEdge].find((m) => !used.has(m)) || Mode.KeyState;
        const index = model ? model.assignments.length : 0;
        edit((doc, description) => {
          addKeyLine(doc, description, n, { mode, code: 0, combination: 0 });
        }, `s${n}:a${index}:mode${mode}`, `Assignment added to ${switchName(n)}: ${modePhrase(mode)}, no key yet.`);
        break;
      }
      case 'remove-lines': {
        const lines = (data.lines || '').split(',').map(Number);
        edit((doc) => removeLines(doc, lines), this.open !== null ? `s${this.open}:edit` : 'add-switch',
          lines.length === 1 ? `Line ${lines[0]} removed.` : `Lines ${lines.join(', ')} removed.`);
        break;
      }
      case 'swap': {
        const a = Number(data.a);
        const b = Number(data.b);
        edit((doc) => swapLines(doc, a, b), data.then || '', 'Step moved.');
        break;
      }
      case 'open-step': {
        const step = `${n}:${data.line}`;
        this.openStep = this.openStep === step ? '' : step;
        this.render(this.description, button.dataset.focus);
        break;
      }
      case 'record':
        this.recordInto(this.info(Number(data.line)), button.dataset.focus || '');
        break;
      case 'choose':
        this.chooseInto({ line: this.info(Number(data.line)) }, button.dataset.focus || '');
        break;
      case 'add-step': {
        const code = Number(data.code);
        edit((doc, description) => {
          addKeyLine(doc, description, n, { mode: Mode.Macro, code, combination: 0 }, Number(data.after));
        }, button.dataset.focus || '', `${keyWords(code, 0)} added to the macro of ${switchName(n)}.`);
        break;
      }
      case 'choose-step':
        this.chooseInto({ newStepAfter: Number(data.after), switchNumber: n }, button.dataset.focus || '');
        break;
      case 'record-steps':
        this.recordSteps(n, Number(data.after), button.dataset.focus || '');
        break;
      case 'add-macro': {
        const description = this.description;
        const last = switchLines(description, n);
        const after = last.length > 0 ? last[last.length - 1] : undefined;
        this.recordSteps(n, after, button.dataset.focus || '');
        break;
      }
      default:
        break;
    }
  }

  /** @param {Event} event */
  change(event) {
    const input = /** @type {HTMLInputElement | HTMLSelectElement} */ (event.target);
    if (!this.description) return;
    const edit = this.options.edit;
    if (input.id === 'model') {
      const value = input.value === '' ? null : Number(input.value);
      edit((doc, description) => setModel(doc, description, value), 'model',
        value === null ? 'PID line removed.' : `Model set to ${value.toString(16)}.`);
    } else if (input.id === 'nosave' || input.id === 'default-tbl') {
      const on = /** @type {HTMLInputElement} */ (input).checked;
      const kind = input.id === 'nosave' ? LineKind.NoSave : LineKind.DefaultTable;
      edit((doc, description) => setFlag(doc, description, kind, on), input.id, undefined,
        `${kind === LineKind.NoSave ? 'NOSAVE' : 'DEFAULT_TBL'} ${on ? 'on' : 'off'}`);
    } else if (input.dataset.action === 'mode') {
      const info = this.info(Number(input.dataset.line));
      const mode = Number(input.value);
      const focus = mode === Mode.Macro ? `line${info.line}:open`
        : (input.dataset.focus || '').replace(/mode\d$/, `mode${mode}`);
      if (mode === Mode.Macro) this.openStep = `${info.switchNumber}:${info.line}`;
      edit((doc) => setKeyLine(doc, info, { mode, code: info.value & 0xff, combination: info.combination }),
        focus, `Line ${info.line}: ${modePhrase(mode)}.`);
    } else if (input.dataset.action === 'modifier') {
      const info = this.info(Number(input.dataset.line));
      const bit = Number(input.dataset.bit);
      const checked = /** @type {HTMLInputElement} */ (input).checked;
      const combination = checked ? info.combination | bit : info.combination & ~bit;
      const modifier = MODIFIERS.find((m) => m.bit === bit);
      edit((doc) => setKeyLine(doc, info, { mode: info.mode, code: info.value & 0xff, combination }),
        input.dataset.focus || '', undefined,
        `Line ${info.line}: ${modifier ? modifier.label : 'modifier'} ${checked ? 'on' : 'off'}`);
    }
  }

  /**
   * Puts a key into its target: rewrites the line, or adds a macro step.
   * @param {KeyTarget} target
   * @param {RecordedKey} key
   * @param {string} focus
   */
  putKey(target, key, focus) {
    const words = keyWords(key.usage, key.combination);
    if ('line' in target) {
      const info = target.line;
      this.options.edit((doc) => setKeyLine(doc, info, { mode: info.mode, code: key.usage, combination: key.combination }),
        focus, `${switchName(info.switchNumber)} ${modePhrase(info.mode)}: ${words}.`);
    } else {
      this.options.edit((doc, description) => {
        addKeyLine(doc, description, target.switchNumber,
          { mode: Mode.Macro, code: key.usage, combination: key.combination }, target.newStepAfter);
      }, focus, `Step added to the macro of ${switchName(target.switchNumber)}: ${words}.`);
    }
  }

  /**
   * @param {KeyTarget} target
   * @param {string} focus  where the focus goes back to
   */
  chooseInto(target, focus) {
    const current = 'line' in target ? target.line.value : null;
    const what = 'line' in target
      ? `${switchName(target.line.switchNumber)}, line ${target.line.line}`
      : `a new step of the macro of ${switchName(target.switchNumber)}`;
    const combination = 'line' in target ? target.line.combination : 0;
    let picked = false;
    this.options.picker.open(`Key for ${what}`, current, (usage) => {
      picked = true;
      this.putKey(target, { usage, combination }, focus);
    }, () => {
      if (!picked) this.focus(focus);
    });
  }

  /** @param {string} key */
  focus(key) {
    const target = this.findFocus(key);
    if (target) target.focus();
  }

  /**
   * The control of a focus key: data-focus names controls by their place
   * in the view, data-line-focus ("lineN:...") by their line.
   * @param {string} key
   * @returns {HTMLElement | null}
   */
  findFocus(key) {
    const attribute = key.startsWith('line') ? 'data-line-focus' : 'data-focus';
    return this.root.querySelector(`[${attribute}="${CSS.escape(key)}"]`);
  }

  /**
   * Records one key into a line.
   * @param {LineInfo} info
   * @param {string} focus
   */
  recordInto(info, focus) {
    const what = `${switchName(info.switchNumber)} ${modePhrase(info.mode)} (line ${info.line})`;
    this.startRecorder(`Recording the key for ${what}. Press the key, with Ctrl, Shift, Alt or ` +
      'Win/Cmd if you like. Escape cancels; Tab leaves.', false, (key) => this.putKey({ line: info }, key, focus),
    (how) => {
      if (how === 'cancelled') this.options.announce('Recording cancelled.');
      if (how !== 'left') this.focus(focus);
    });
  }

  /**
   * Records keys in a row as the steps of a macro, each after the last.
   * @param {number} n
   * @param {number | undefined} after  the line after which the first goes
   * @param {string} focus
   */
  recordSteps(n, after, focus) {
    let next = after;
    let count = 0;
    this.startRecorder(`Recording the steps of a macro for ${switchName(n)}. Press the keys in order; ` +
      'each one becomes a step. Escape ends the recording; Tab leaves.', true, (key) => {
      const words = keyWords(key.usage, key.combination);
      ++count;
      this.options.edit((doc, description) => {
        next = addKeyLine(doc, description, n, { mode: Mode.Macro, code: key.usage, combination: key.combination }, next);
      }, '', `Step: ${words}.`);
    }, (how) => {
      this.open = n;
      const description = /** @type {Description} */ (this.description);
      this.options.announce(`Recording ended: ${count} step${count === 1 ? '' : 's'} recorded.`);
      this.render(description, how === 'left' ? undefined : focus.includes(':m') ? focus : `s${n}:m0:record-steps`);
    });
  }

  /**
   * Shows the recorder panel and records on its button.
   * @param {string} text
   * @param {boolean} several
   * @param {(key: RecordedKey) => void} onKey
   * @param {(how: 'done' | 'cancelled' | 'left') => void} onEnd
   */
  startRecorder(text, several, onKey, onEnd) {
    const panel = this.options.recorder;
    const button = /** @type {HTMLButtonElement} */ (panel.querySelector('#recorder-button'));
    const message = /** @type {HTMLElement} */ (panel.querySelector('#recorder-text'));
    if (this.recording) this.recording.stop('left');
    message.textContent = text;
    button.textContent = several ? 'Stop recording' : 'Cancel recording';
    panel.hidden = false;
    button.setAttribute('aria-pressed', 'true');
    button.focus();
    this.options.announce(text);
    const stopByClick = () => recorder.stop(several ? 'done' : 'cancelled');
    button.addEventListener('click', stopByClick);
    const recorder = new KeyRecorder(button, {
      several,
      onKey,
      onUnknown: () => this.options.announce('That key cannot be recorded here; choose it from the list.'),
      onEnd: (how) => {
        button.removeEventListener('click', stopByClick);
        button.setAttribute('aria-pressed', 'false');
        panel.hidden = true;
        this.recording = null;
        onEnd(how);
      },
    });
    this.recording = recorder;
  }
}
