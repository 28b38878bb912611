// The pedals view: every switch the file defines, in words, and the
// controls that change them. It is drawn anew from the program's
// description of the file after every change, the text's or its own, so
// the view and the text always show the same file. Its controls name what
// they act on by meaning (a switch, an assignment, a macro step), never by
// line number; the page applies each action to the file as it is then
// (actions.js). Every control is a real form control with a visible label,
// reachable with Tab in reading order, and named apart from its siblings.

import { LineKind, Mode } from './core.js';
import { MODIFIERS } from './keys.js';
import { RecorderPanel } from './recorder.js';
import { focusKey, nearSwitch, resolve, shownOf } from './actions.js';
import {
  ignoredLines, isEndStep, isPlayedStep, kModels, kModes, kSwitchNumbers, keyWords, modePhrase,
  stepLimit, switchModels, switchSummary, switchWarnings,
} from './switches.js';
import { switchName } from './writer.js';

/** @typedef {import('./core.js').Description} Description */
/** @typedef {import('./core.js').LineInfo} LineInfo */
/** @typedef {import('./switches.js').SwitchModel} SwitchModel */
/** @typedef {import('./recorder.js').RecordedKey} RecordedKey */
/** @typedef {import('./key_picker.js').KeyPicker} KeyPicker */
/** @typedef {import('./actions.js').Action} Action */
/** @typedef {import('./actions.js').KeyRef} KeyRef */
/** @typedef {import('./actions.js').StepRef} StepRef */
/** @typedef {import('./actions.js').FocusTarget} FocusTarget */

/**
 * @typedef {object} PedalsOptions
 * @property {(action: Action, focus?: string) => void} act  applies an action to the file as
 *   it is now; the focus goes to the control named `focus` when given and there
 * @property {(text: string) => void} announce  tells screen readers, in turn
 * @property {KeyPicker} picker
 * @property {HTMLElement} recorder  the panel that records keys (#recorder)
 * @property {(usage: number) => string} typed  what this keyboard types for a key, or ''
 */

/**
 * A switch that the view shows with a new assignment or macro the file
 * does not have yet: its first key writes it.
 * @typedef {{switchNumber: number, mode: number}} Pending
 */

/**
 * Where a chosen key goes: a key line, or a new step of a macro at a place.
 * @typedef {{ref: KeyRef} | {switchNumber: number, macro: number, at?: number}} KeyTarget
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

/**
 * Words that a screen reader says and the eye does not need.
 * @param {string} text
 */
function hidden(text) {
  return h('span', { className: 'visually-hidden', text });
}

/**
 * A button that names what it acts on: visible words, and hidden ones that
 * tell it apart from its siblings ("Move" + "step 2 of FS4" + "up").
 * @param {Record<string, string | boolean | number | undefined>} attributes
 * @param {(Node | string)[]} words
 */
function button(attributes, words) {
  return h('button', { type: 'button', ...attributes }, words);
}

/**
 * The focus targets of a control, in the order to try them.
 * @param {HTMLElement} root
 * @param {FocusTarget[]} targets
 * @returns {boolean} whether a control took the focus
 */
function focusFirst(root, targets) {
  for (const target of targets) {
    const control = /** @type {HTMLElement | null} */ (
      root.querySelector(`[data-focus="${CSS.escape(focusKey(target))}"]`));
    if (!control || /** @type {HTMLButtonElement} */ (control).disabled || control.closest('[hidden]')) continue;
    control.focus();
    if (document.activeElement === control) return true;
  }
  return false;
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
    this.openSwitch = null;
    /** @type {StepRef | null} the macro step whose key editor is open */
    this.openStep = null;
    /** @type {Pending | null} */
    this.pending = null;
    /** @type {Description | null} */
    this.description = null;
    /** @type {Set<string>} the warnings shown, by what they are: "switch:id" */
    this.warningsShown = new Set();
    /** The panel that records keys into the view. */
    this.recorder = new RecorderPanel(options.recorder, options.announce);
    root.addEventListener('click', (event) => this.click(event));
    root.addEventListener('change', (event) => this.change(event));
  }

  /**
   * Draws the view for a description of the file.
   * @param {Description} description
   * @param {FocusTarget[]} [focus]  where the focus goes; else it stays on the same control
   * @returns {string[]} the warnings that appeared with this drawing
   */
  render(description, focus) {
    const active = /** @type {HTMLElement | null} */ (document.activeElement);
    const wasInside = !!active && this.root.contains(active);
    const keep = wasInside ? active.dataset.focus || '' : '';
    this.description = description;
    const models = switchModels(description);
    // A new macro shown before its first step is in the file once it has one.
    const pending = this.pending;
    if (pending && pending.mode === Mode.Macro &&
        models.some((m) => m.switchNumber === pending.switchNumber && m.macros.length > 0)) {
      this.pending = null;
    }
    const shown = models.some((m) => m.switchNumber === this.openSwitch) ||
      (this.pending && this.pending.switchNumber === this.openSwitch);
    if (this.openSwitch !== null && !shown) this.openSwitch = null;
    /** @type {{key: string, text: string}[]} */
    const warnings = [];
    this.root.replaceChildren(
      this.settings(description),
      this.switchList(models, description, warnings),
      this.adder(models),
      this.ignored(description));
    // Warnings are remembered by what they are, not by their words, which
    // hold line numbers: typing above one does not make it new.
    const fresh = warnings.filter((warning) => !this.warningsShown.has(warning.key)).map((w) => w.text);
    this.warningsShown = new Set(warnings.map((w) => w.key));
    this.recorder.stopIfGone();
    if (this.recorder.active) {
      // The recorder keeps the focus while it records into the view.
    } else if (focus && focus.length > 0) {
      if (!focusFirst(this.root, focus)) focusFirst(this.root, nearSwitch(-1));
    } else if (keep) {
      const target = this.root.querySelector(`[data-focus="${CSS.escape(keep)}"]`);
      if (target) /** @type {HTMLElement} */ (target).focus();
      else focusFirst(this.root, this.openSwitch !== null ? nearSwitch(this.openSwitch) : nearSwitch(-1));
    } else if (wasInside && !document.body.contains(active)) {
      focusFirst(this.root, nearSwitch(-1));
    }
    return fresh;
  }

  /** Closes every editor and what records into them: a new document starts with its switches in words. */
  reset() {
    this.openSwitch = null;
    this.openStep = null;
    this.pending = null;
    this.warningsShown = new Set();
    this.closeInputs();
  }

  /** Ends a recording and closes the key list: their target may be gone. */
  closeInputs() {
    this.recorder.stop('gone');
    this.options.picker.cancel();
  }

  /**
   * Shows why the view cannot follow the file, in place of the switches.
   * @param {string} text
   */
  unavailable(text) {
    this.description = null;
    this.warningsShown = new Set();
    this.closeInputs();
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
      h('h3', { id: 'settings-heading', text: 'Settings' }),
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
   * @param {{key: string, text: string}[]} warnings  collects every warning shown
   */
  switchList(models, description, warnings) {
    const all = [...models];
    const pending = this.pending;
    if (pending && !all.some((m) => m.switchNumber === pending.switchNumber)) {
      all.push({ switchNumber: pending.switchNumber, assignments: [], macros: [], ignored: [] });
      all.sort((a, b) => a.switchNumber - b.switchNumber);
    }
    const heading = h('h3', { id: 'switches-heading', text: 'Switches' });
    if (all.length === 0) {
      return h('div', {}, [heading, h('p', { className: 'empty', text: 'No switch is defined yet. Add one below.' })]);
    }
    const list = h('ul', { className: 'switches', 'aria-labelledby': 'switches-heading' });
    for (const model of all) {
      const n = model.switchNumber;
      const name = switchName(n);
      const open = this.openSwitch === n;
      const isPending = !!pending && pending.switchNumber === n;
      const summary = model.assignments.length + model.macros.length === 0
        ? `${name}: nothing yet (not in the file until it has a key)`
        : switchSummary(model, description.productId);
      const item = h('li', { className: 'switch', 'data-switch': n }, [
        h('h4', { id: `sw-${n}-title`, className: 'summary', text: summary }),
      ]);
      const notes = switchWarnings(model, description.productId);
      if (notes.length > 0) {
        const warningList = h('ul', { className: 'warnings', 'aria-label': `Warnings about ${name}` });
        for (const warning of notes) {
          warnings.push({ key: `${n}:${warning.id}`, text: warning.text });
          const entry = h('li', {}, [h('span', { text: warning.text })]);
          if (warning.remove.length > 0 && warning.fix) {
            entry.append(' ', button({
              'data-action': 'fix-warning', 'data-switch': n, 'data-id': warning.id,
              'data-focus': `s${n}:fix-${warning.id}`,
            }, [warning.fix, hidden(` (${name})`)]));
          }
          warningList.append(entry);
        }
        item.append(warningList);
      }
      item.append(h('div', { className: 'buttons' }, [
        button({
          'data-action': 'toggle', 'data-switch': n, 'data-focus': `s${n}:edit`,
          'aria-expanded': open ? 'true' : 'false', 'aria-controls': `sw-${n}-editor`,
        }, [open ? `Close ${name}` : `Edit ${name}`]),
        button({ 'data-action': 'remove-switch', 'data-switch': n, 'data-focus': `s${n}:remove` },
          [`Remove ${name}`]),
      ]));
      if (open) item.append(this.editor(model, description, isPending ? pending : null));
      list.append(item);
    }
    return h('div', {}, [heading, list]);
  }

  /** @param {SwitchModel[]} models */
  adder(models) {
    const used = new Set(models.map((m) => m.switchNumber));
    if (this.pending) used.add(this.pending.switchNumber);
    const free = kSwitchNumbers.filter((n) => !used.has(n));
    const select = h('select', { id: 'add-switch', 'data-focus': 'add-switch' },
      free.map((n) => h('option', { value: String(n), text: switchName(n) })));
    return h('div', { className: 'add-switch field' }, [
      h('label', { for: 'add-switch', text: 'Add a switch' }),
      select,
      button({ 'data-action': 'add-switch', 'data-focus': 'add-switch-button', disabled: free.length === 0 },
        ['Add', hidden(' the switch')]),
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
   * @param {Pending | null} pending
   */
  editor(model, description, pending) {
    const n = model.switchNumber;
    const editor = h('div', { id: `sw-${n}-editor`, className: 'switch-editor', role: 'group',
      'aria-labelledby': `sw-${n}-title` });
    // Two assignments in the same mode (a file may repeat one) are named
    // apart by their number, or their controls would say the same.
    const modes = model.assignments.map((info) => info.mode);
    if (pending && pending.mode !== Mode.Macro) modes.push(pending.mode);
    const repeated = (/** @type {number} */ mode) => modes.filter((m) => m === mode).length > 1;
    model.assignments.forEach((info, i) => editor.append(this.assignment(n, i, info, info.mode, repeated(info.mode))));
    if (pending && pending.mode !== Mode.Macro) {
      editor.append(this.assignment(n, model.assignments.length, null, pending.mode, repeated(pending.mode)));
    }
    const limit = stepLimit(description.productId);
    const several = model.macros.length > 1;
    model.macros.forEach((steps, j) => editor.append(this.macro(n, j, steps, limit, several)));
    if (pending && pending.mode === Mode.Macro && model.macros.length === 0) {
      editor.append(this.macro(n, 0, [], limit, false));
    }
    const usedModes = new Set(model.assignments.map((info) => info.mode));
    /** @type {HTMLElement[]} */
    const buttons = [
      button({ 'data-action': 'add-assignment', 'data-switch': n, 'data-focus': `s${n}:add-assignment`,
        disabled: usedModes.size === 3 || !!pending }, ['Add an assignment', hidden(` to ${switchName(n)}`)]),
    ];
    // A switch plays one macro: a second one would repeat the first and
    // replace it, so only a switch without one is offered one.
    if (model.macros.length === 0 && !(pending && pending.mode === Mode.Macro)) {
      buttons.push(button({ 'data-action': 'add-macro', 'data-switch': n, 'data-focus': `s${n}:add-macro` },
        ['Record a macro', hidden(` for ${switchName(n)}`)]));
    }
    editor.append(h('div', { className: 'buttons' }, buttons));
    return editor;
  }

  /**
   * One key line in a key mode: its mode, key and modifiers; or the new
   * assignment that the file does not have yet.
   * @param {number} n
   * @param {number} index
   * @param {LineInfo | null} info
   * @param {number} [newMode]
   * @param {boolean} [repeated]  whether another assignment of the switch has the same mode
   */
  assignment(n, index, info, newMode = Mode.KeyState, repeated = false) {
    const id = `s${n}-a${index}`;
    const mode = info ? info.mode : newMode;
    const name = switchName(n);
    const what = `${name} ${modePhrase(mode)}${repeated ? ` (assignment ${index + 1})` : ''}`;
    const title = info
      ? `Assignment ${index + 1}: ${modePhrase(info.mode)} ${keyWords(info.value, info.combination)}`
      : `New assignment: ${modePhrase(mode)}, no key yet (written into the file once it has a key)`;
    const box = h('fieldset', { className: 'assignment', 'data-assignment': index }, [
      h('legend', { text: title }),
    ]);
    const modes = h('fieldset', { className: 'modes' }, [h('legend', {}, ['Mode', hidden(` of ${name}'s assignment ${index + 1}`)])]);
    for (const choice of kModes) {
      const radio = `${id}-mode-${choice.mode}`;
      modes.append(h('div', { className: 'choice' }, [
        h('input', { type: 'radio', name: `${id}-mode`, id: radio, value: choice.mode,
          checked: choice.mode === mode, 'data-action': 'mode', 'data-switch': n, 'data-assignment': index,
          'data-focus': `s${n}:a${index}:mode${choice.mode}`, 'aria-describedby': `${radio}-explain` }),
        h('label', { for: radio, text: choice.label }),
        h('span', { id: `${radio}-explain`, className: 'explain', text: choice.explain }),
      ]));
    }
    box.append(modes, this.keyEditor(`s${n}:a${index}`, id, what, info, false));
    if (info) {
      box.append(button({ 'data-action': 'remove-assignment', 'data-switch': n, 'data-assignment': index,
        'data-focus': `s${n}:a${index}:remove` }, ['Remove this assignment', hidden(` (${what})`)]));
    } else {
      box.append(button({ 'data-action': 'cancel-new', 'data-switch': n, 'data-focus': `s${n}:a${index}:remove` },
        ['Cancel the new assignment', hidden(` of ${name}`)]));
    }
    return box;
  }

  /**
   * The key of a line: what it is, and how to change it.
   * @param {string} focusPrefix  the prefix of its controls' focus names
   * @param {string} id  the element ids' prefix
   * @param {string} what  what the key is for, in words ("FS2 when pressed", "step 2 of FS4")
   * @param {LineInfo | null} info  null: a new assignment
   * @param {boolean} inMacro
   */
  keyEditor(focusPrefix, id, what, info, inMacro) {
    const code = info ? info.value : 0;
    const combination = info ? info.combination : 0;
    const typed = info && code >= 0 && code <= 0xff ? this.options.typed(code) : '';
    const now = h('p', { id: `${id}-key`, className: 'key-now' }, [
      'Key: ', h('strong', { text: info ? keyWords(code, combination, inMacro) : 'none yet' }),
      typed ? ` (types “${typed}” on this keyboard)` : '',
    ]);
    const part = h('div', { className: 'key-editor' }, [
      now,
      h('div', { className: 'buttons' }, [
        // The recorder and the key list say what they are for in the
        // words of the button that opened them (data-what).
        button({ 'data-action': 'record', 'data-focus': `${focusPrefix}:record`, 'aria-describedby': `${id}-key`,
          'data-what': what }, ['Record a key', hidden(` for ${what}`)]),
        button({ 'data-action': 'choose', 'data-focus': `${focusPrefix}:choose`, 'aria-describedby': `${id}-key`,
          'data-what': what }, ['Choose from the list', hidden(` for ${what}`)]),
      ]),
    ]);
    if (info) {
      const mods = h('fieldset', { className: 'mods' }, [h('legend', {}, ['Held with the key', hidden(` (${what})`)])]);
      for (const modifier of MODIFIERS) {
        const box = `${id}-mod-${modifier.bit}`;
        const input = h('input', {
          type: 'checkbox', id: box, 'data-action': 'modifier', 'data-bit': modifier.bit,
          'data-focus': `${focusPrefix}:mod${modifier.bit}`, checked: (combination & modifier.bit) !== 0,
        });
        mods.append(h('span', { className: 'check-inline' }, [input, h('label', { for: box, text: modifier.label })]));
      }
      part.append(mods);
    }
    return part;
  }

  /**
   * A macro: its steps, in order, each with its controls; the step that
   * ends it, and the steps after that, which are not played.
   * @param {number} n
   * @param {number} j  which macro of the switch
   * @param {LineInfo[]} steps
   * @param {number | null} limit
   * @param {boolean} several  whether the switch has more than one macro: each is named by its number
   */
  macro(n, j, steps, limit, several) {
    // What the controls name: "FS4" and "FS4's macro", or "FS4's macro 2"
    // when the file gives the switch several macros.
    const name = several ? `${switchName(n)}'s macro ${j + 1}` : switchName(n);
    const macroName = several ? name : `${name}'s macro`;
    const macroFocus = `s${n}:m${j}`;
    const played = steps.filter(isPlayedStep).length;
    const count = limit ? `${played} of ${limit} steps` : `${played} step${played === 1 ? '' : 's'}`;
    const box = h('fieldset', { className: 'macro', 'data-macro': j }, [
      h('legend', { text: steps.length > 0 ? `Macro from line ${steps[0].line}: ${count}` : 'Macro: no steps yet' }),
    ]);
    if (limit === 0) box.append(h('p', { className: 'explain', text: 'This model takes no macros.' }));
    const endAt = steps.findIndex(isEndStep);
    const list = h('ol', { className: 'steps' });
    steps.forEach((info, k) => {
      const stepFocus = `${macroFocus}:step${k}`;
      const id = `s${n}-m${j}-step${k}`;
      const ends = isEndStep(info);
      const after = !ends && !isPlayedStep(info);
      const words = keyWords(info.value, info.combination, true);
      const text = ends ? `End of the macro (line ${info.line})`
        : `Step ${k + 1}: ${words} (line ${info.line})`;
      const item = h('li', { className: `step${info.refused ? ' refused' : ''}${after ? ' not-played' : ''}` }, [
        h('span', { id: `${id}-text`, text }),
      ]);
      if (info.refused) {
        item.append(' ', h('strong', { className: 'flag', text: `beyond the ${limit} steps this model takes` }));
      }
      if (after) {
        item.append(' ', h('strong', { className: 'flag', text: 'not played: it comes after the end of the macro' }));
      }
      const stepName = ends ? `the end of ${macroName}` : `step ${k + 1} of ${name}`;
      const open = !!this.openStep && this.openStep.switchNumber === n && this.openStep.macro === j &&
        this.openStep.step === k;
      /** @type {HTMLElement[]} */
      const controls = [];
      if (!ends) {
        controls.push(button({ 'data-action': 'open-step', 'data-switch': n, 'data-macro': j, 'data-step': k,
          'aria-expanded': open ? 'true' : 'false', 'data-focus': `${stepFocus}:open`,
          'aria-describedby': `${id}-text` }, [open ? 'Close' : 'Change', ` step`, hidden(` ${k + 1} of ${name}`)]));
      }
      if (!ends && !after) {
        // A played step moves among the played ones; the end stays last.
        const lastPlayed = (endAt >= 0 ? endAt : steps.length) - 1;
        controls.push(
          button({ 'data-action': 'move-step', 'data-switch': n, 'data-macro': j, 'data-step': k, 'data-to': k - 1,
            disabled: k === 0, 'data-focus': `${stepFocus}:up`, 'aria-describedby': `${id}-text` },
          ['Move', hidden(` step ${k + 1} of ${name}`), ' up']),
          button({ 'data-action': 'move-step', 'data-switch': n, 'data-macro': j, 'data-step': k, 'data-to': k + 1,
            disabled: k >= lastPlayed, 'data-focus': `${stepFocus}:down`, 'aria-describedby': `${id}-text` },
          ['Move', hidden(` step ${k + 1} of ${name}`), ' down']));
      }
      if (after) {
        controls.push(button({ 'data-action': 'move-step', 'data-switch': n, 'data-macro': j, 'data-step': k,
          'data-to': endAt, 'data-focus': `${stepFocus}:to-end`, 'aria-describedby': `${id}-text` },
        ['Move before the end', hidden(` (step ${k + 1} of ${name})`)]));
      }
      controls.push(button({ 'data-action': 'remove-step', 'data-switch': n, 'data-macro': j, 'data-step': k,
        'data-focus': `${stepFocus}:remove`, 'aria-describedby': `${id}-text` },
      [ends ? 'Remove the end' : 'Remove step', hidden(ends ? ` of ${macroName}` : ` ${k + 1} of ${name}`)]));
      item.append(h('div', { className: 'buttons' }, controls));
      if (open) item.append(this.keyEditor(stepFocus, id, stepName, info, true));
      list.append(item);
    });
    const at = endAt >= 0 ? endAt : steps.length;
    const adders = [
      button({ 'data-action': 'record-steps', 'data-switch': n, 'data-macro': j, 'data-focus': `${macroFocus}:record-steps` },
        [steps.length > 0 ? 'Record more steps' : 'Record steps', hidden(` for ${macroName}`)]),
      button({ 'data-action': 'add-step', 'data-switch': n, 'data-macro': j, 'data-code': 0xfd,
        'data-focus': `${macroFocus}:pauseA` }, ['Add pause A', hidden(` to ${macroName}`)]),
      button({ 'data-action': 'add-step', 'data-switch': n, 'data-macro': j, 'data-code': 0xfe,
        'data-focus': `${macroFocus}:pauseB` }, ['Add pause B', hidden(` to ${macroName}`)]),
      button({ 'data-action': 'choose-step', 'data-switch': n, 'data-macro': j, 'data-focus': `${macroFocus}:choose-step` },
        ['Add a step from the list', hidden(` to ${macroName}`)]),
    ];
    if (steps.length > 0) {
      adders.push(button({ 'data-action': 'remove-macro', 'data-switch': n, 'data-macro': j, 'data-focus': `${macroFocus}:remove` },
        ['Remove this macro', hidden(` (${several ? name : switchName(n)})`)]));
    }
    box.append(list);
    if (steps.length > 0 && at < steps.length) {
      box.append(h('p', { className: 'explain', text: 'New steps go before the end of the macro.' }));
    }
    box.append(h('div', { className: 'buttons' }, adders));
    return box;
  }

  // ---- What the controls do ------------------------------------------------------

  /**
   * The line a control's assignment or step names, with what the user sees of it.
   * @param {HTMLElement} control
   * @returns {KeyRef | null}
   */
  refOf(control) {
    const description = this.description;
    if (!description) return null;
    const holder = /** @type {HTMLElement | null} */ (control.closest('fieldset.assignment, li.step'));
    const n = Number(/** @type {HTMLElement} */ (control.closest('li.switch')).dataset.switch);
    const model = switchModels(description).find((m) => m.switchNumber === n);
    if (holder && holder.matches('fieldset.assignment')) {
      const index = Number(holder.dataset.assignment);
      const info = model ? model.assignments[index] : undefined;
      if (!info) {
        const pending = this.pending;
        return { kind: 'assignment', switchNumber: n, index, create: true,
          mode: pending && pending.switchNumber === n ? pending.mode : Mode.KeyState };
      }
      return { kind: 'assignment', switchNumber: n, index, shown: shownOf(info) };
    }
    const macroBox = /** @type {HTMLElement} */ (control.closest('fieldset.macro'));
    const macro = Number(macroBox.dataset.macro);
    const items = [...macroBox.querySelectorAll('li.step')];
    const step = holder ? items.indexOf(holder) : -1;
    const info = model && model.macros[macro] ? model.macros[macro][step] : undefined;
    return info ? { kind: 'step', switchNumber: n, macro, step, shown: shownOf(info) } : null;
  }

  /** @param {Event} event */
  click(event) {
    const target = /** @type {HTMLElement | null} */ (
      /** @type {HTMLElement} */ (event.target).closest('button[data-action]'));
    if (!target || !this.description) return;
    const data = target.dataset;
    const n = Number(data.switch);
    const act = this.options.act;
    const description = this.description;
    const model = switchModels(description).find((m) => m.switchNumber === n);
    const macroSteps = () => (model && model.macros[Number(data.macro)]) || [];
    switch (data.action) {
      case 'toggle':
        this.openSwitch = this.openSwitch === n ? null : n;
        this.openStep = null;
        if (this.pending && this.pending.switchNumber === n && this.openSwitch === null) this.pending = null;
        this.render(description, [{ switchNumber: n, control: 'edit' }]);
        break;
      case 'remove-switch':
        if (this.pending && this.pending.switchNumber === n) this.pending = null;
        act({ type: 'remove-switch', switchNumber: n });
        break;
      case 'add-switch': {
        const select = /** @type {HTMLSelectElement} */ (this.root.querySelector('#add-switch'));
        const chosen = Number(select.value);
        this.openSwitch = chosen;
        this.pending = { switchNumber: chosen, mode: Mode.KeyState };
        this.render(description, [{ switchNumber: chosen, assignment: 0, control: 'record' }]);
        this.options.announce(`${switchName(chosen)} added, while held, with no key yet. Give it a key to write it into the file.`);
        break;
      }
      case 'add-assignment': {
        const used = new Set(model ? model.assignments.map((info) => info.mode) : []);
        const mode = [Mode.KeyState, Mode.FrontEdge, Mode.RearEdge].find((m) => !used.has(m)) || Mode.KeyState;
        const index = model ? model.assignments.length : 0;
        this.pending = { switchNumber: n, mode };
        this.render(description, [{ switchNumber: n, assignment: index, control: `mode${mode}` }]);
        this.options.announce(`New assignment for ${switchName(n)}: ${modePhrase(mode)}, no key yet.`);
        break;
      }
      case 'cancel-new':
        this.pending = null;
        this.render(description, [{ switchNumber: n, control: 'add-assignment' }, ...nearSwitch(n)]);
        this.options.announce(`New assignment of ${switchName(n)} cancelled.`);
        break;
      case 'remove-assignment': {
        const ref = this.refOf(target);
        if (ref && ref.kind === 'assignment') act({ type: 'remove-assignment', ref });
        break;
      }
      case 'remove-step': {
        const ref = this.refOf(target);
        if (ref && ref.kind === 'step') {
          this.openStep = null;
          act({ type: 'remove-step', ref });
        }
        break;
      }
      case 'move-step': {
        const ref = this.refOf(target);
        if (ref && ref.kind === 'step') {
          const to = Number(data.to);
          // The open editor follows its step.
          if (this.openStep && this.openStep.macro === ref.macro && this.openStep.switchNumber === n) {
            if (this.openStep.step === ref.step) this.openStep = { ...this.openStep, step: to };
            else if (this.openStep.step === to) this.openStep = { ...this.openStep, step: ref.step };
          }
          act({ type: 'move-step', ref, to });
        }
        break;
      }
      case 'remove-macro':
        this.openStep = null;
        act({ type: 'remove-macro', switchNumber: n, macro: Number(data.macro), shown: macroSteps().map(shownOf) });
        break;
      case 'fix-warning':
        act({ type: 'fix-warning', switchNumber: n, id: data.id || '' });
        break;
      case 'open-step': {
        const step = { kind: /** @type {'step'} */ ('step'), switchNumber: n, macro: Number(data.macro), step: Number(data.step) };
        const same = this.openStep && this.openStep.switchNumber === n && this.openStep.macro === step.macro &&
          this.openStep.step === step.step;
        this.openStep = same ? null : step;
        this.render(description, [{ switchNumber: n, macro: step.macro, step: step.step, control: 'open' }]);
        break;
      }
      case 'record': {
        const ref = this.refOf(target);
        if (ref) this.recordInto({ ref }, target.dataset.focus || '', data.what);
        break;
      }
      case 'choose': {
        const ref = this.refOf(target);
        if (ref) this.chooseInto({ ref }, target.dataset.focus || '', data.what);
        break;
      }
      case 'add-step':
        act({ type: 'add-step', switchNumber: n, macro: Number(data.macro), code: Number(data.code), combination: 0 });
        break;
      case 'choose-step':
        this.chooseInto({ switchNumber: n, macro: Number(data.macro) }, target.dataset.focus || '');
        break;
      case 'record-steps':
        this.recordSteps(n, Number(data.macro), target.dataset.focus || '');
        break;
      case 'add-macro':
        this.pending = { switchNumber: n, mode: Mode.Macro };
        this.recordSteps(n, model ? model.macros.length : 0, `s${n}:m0:record-steps`);
        break;
      default:
        break;
    }
  }

  /** @param {Event} event */
  change(event) {
    const input = /** @type {HTMLInputElement | HTMLSelectElement} */ (event.target);
    if (!this.description) return;
    const act = this.options.act;
    if (input.id === 'model') {
      act({ type: 'set-model', productId: input.value === '' ? null : Number(input.value) });
    } else if (input.id === 'nosave' || input.id === 'default-tbl') {
      act({ type: 'set-flag', flag: input.id, on: /** @type {HTMLInputElement} */ (input).checked });
    } else if (input.dataset.action === 'mode') {
      const ref = this.refOf(input);
      if (!ref || ref.kind !== 'assignment') return;
      const mode = Number(input.value);
      if (ref.create) {
        this.pending = { switchNumber: ref.switchNumber, mode };
        const focus = mode === Mode.Macro
          ? [{ switchNumber: ref.switchNumber, macro: 0, control: 'record-steps' }]
          : [{ switchNumber: ref.switchNumber, assignment: ref.index, control: `mode${mode}` }];
        this.render(this.description, focus);
        this.options.announce(mode === Mode.Macro
          ? `${switchName(ref.switchNumber)}: a macro with no steps yet. Record its steps or add them from the list.`
          : `New assignment of ${switchName(ref.switchNumber)}: ${modePhrase(mode)}.`);
        return;
      }
      if (mode === Mode.Macro) {
        // The new macro's first step opens, to be seen and changed.
        const model = switchModels(this.description).find((m) => m.switchNumber === ref.switchNumber);
        this.openStep = { kind: 'step', switchNumber: ref.switchNumber, macro: model ? model.macros.length : 0, step: 0 };
      }
      act({ type: 'set-mode', ref, mode });
    } else if (input.dataset.action === 'modifier') {
      const ref = this.refOf(input);
      if (!ref) return;
      act({ type: 'set-modifier', ref, bit: Number(input.dataset.bit), on: /** @type {HTMLInputElement} */ (input).checked });
    }
  }

  /**
   * The action that puts a key into its target.
   * @param {KeyTarget} target
   * @param {RecordedKey} key
   * @returns {Action}
   */
  keyAction(target, key) {
    if ('ref' in target) return { type: 'set-key', ref: target.ref, code: key.usage, combination: key.combination };
    return { type: 'add-step', switchNumber: target.switchNumber, macro: target.macro, at: target.at,
      code: key.usage, combination: key.combination };
  }

  /**
   * @param {KeyTarget} target
   * @param {string} focus  the focus name of the control to go back to
   * @param {string} [named]  what the key is for, as the button that opened the list says it
   */
  chooseInto(target, focus, named) {
    const what = named ? named : 'ref' in target
      ? (target.ref.kind === 'assignment'
        ? `${switchName(target.ref.switchNumber)}, assignment ${target.ref.index + 1}`
        : `${switchName(target.ref.switchNumber)}, step ${target.ref.step + 1} of its macro`)
      : `a new step of the macro of ${switchName(target.switchNumber)}`;
    let current = null;
    let combination = 0;
    if ('ref' in target && target.ref.shown) {
      current = target.ref.shown.value;
      combination = target.ref.shown.combination;
    }
    let picked = false;
    this.options.picker.open(`Key for ${what}`, current, (usage) => {
      picked = true;
      this.options.act(this.keyAction(target, { usage, combination }), focus);
    }, () => {
      if (!picked) this.focusNamed(focus);
    });
  }

  /** @param {string} name  a data-focus name */
  focusNamed(name) {
    focusFirst(this.root, [{ control: name }]);
  }

  /**
   * Records one key into a key line.
   * @param {{ref: KeyRef}} target
   * @param {string} focus
   * @param {string} [named]  what the key is for, as the button that started the recording says it
   */
  recordInto(target, focus, named) {
    const ref = target.ref;
    const what = named ? named : ref.kind === 'assignment'
      ? `${switchName(ref.switchNumber)}, assignment ${ref.index + 1}`
      : `step ${ref.step + 1} of the macro of ${switchName(ref.switchNumber)}`;
    this.recorder.start(`Recording the key for ${what}. Press the key, with Ctrl, Shift, Alt or ` +
      'Win/Cmd if you like. Escape cancels; Tab leaves.', false,
    (key) => this.options.act(this.keyAction(target, key), focus),
    (how) => {
      if (how === 'cancelled') this.options.announce('Recording cancelled.');
      if (how === 'cancelled') this.focusNamed(focus);
    }, () => (ref.kind === 'assignment' && ref.create) ||
      (!!this.description && resolve(this.description, ref) !== null));
  }

  /**
   * Records keys in a row as the steps of a macro, each after the last.
   * @param {number} n
   * @param {number} macro
   * @param {string} focus
   */
  recordSteps(n, macro, focus) {
    let count = 0;
    this.recorder.start(`Recording the steps of a macro for ${switchName(n)}. Press the keys in order; ` +
      'each one becomes a step. Escape ends the recording; Tab leaves.', true, (key) => {
      ++count;
      this.options.act({ type: 'add-step', switchNumber: n, macro, code: key.usage, combination: key.combination });
    }, (how) => {
      if (how === 'gone') return;
      this.openSwitch = n;
      const description = /** @type {Description} */ (this.description);
      this.options.announce(`Recording ended: ${count} step${count === 1 ? '' : 's'} recorded.`);
      if (this.pending && this.pending.switchNumber === n && count === 0) this.pending = null;
      this.render(description, how === 'left' ? undefined
        : [{ switchNumber: n, macro, control: 'record-steps' }, { switchNumber: n, macro: 0, control: 'record-steps' },
          ...nearSwitch(n)]);
      if (how !== 'left' && focus && !this.root.contains(document.activeElement)) this.focusNamed(focus);
    }, () => {
      const description = this.description;
      if (!description) return false;
      if (this.pending && this.pending.switchNumber === n) return true;
      const model = switchModels(description).find((m) => m.switchNumber === n);
      return !!model && (model.macros.length > macro || count === 0);
    });
  }
}
