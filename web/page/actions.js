// What the pedals view's actions do to the file. An action names what the
// user acted on by its meaning (a switch, its n-th assignment, a step of a
// macro, a setting) and what they saw there; it is applied to a
// description of the document as it stands, never an older one. Pure: no
// DOM. Each action gives the change (made to the document), where the focus
// goes afterwards (an ordered list of targets, the first usable one wins)
// and what is told.

import { LineKind, Mode } from './core.js';
import {
  isEndStep, isPlayedStep, keyWords, modePhrase, switchModels, switchWarnings,
} from './switches.js';
import {
  LineTooLong, addKeyLine, moveLine, removeLines, setFlag, setKeyLine, setModel, switchLines,
  switchName,
} from './writer.js';

/** @typedef {import('./core.js').Description} Description */
/** @typedef {import('./core.js').LineInfo} LineInfo */
/** @typedef {import('./document.js').DefinitionDocument} DefinitionDocument */
/** @typedef {import('./switches.js').SwitchModel} SwitchModel */

/**
 * What a key line holds, as the user saw it when they acted.
 * @typedef {object} Shown
 * @property {number} mode
 * @property {number} value
 * @property {number} combination
 */

/**
 * The n-th assignment (a key line in a key mode, in file order) of a switch.
 * `create` names one that the file does not have yet: the view's new
 * assignment, which the first key written into it adds to the file.
 * @typedef {{kind: 'assignment', switchNumber: number, index: number, shown?: Shown,
 *            create?: boolean, mode?: number}} AssignmentRef
 */
/**
 * The k-th step of the j-th macro of a switch, its end and the steps after
 * it included.
 * @typedef {{kind: 'step', switchNumber: number, macro: number, step: number, shown?: Shown}} StepRef
 */
/** @typedef {AssignmentRef | StepRef} KeyRef */

/**
 * @typedef {{type: 'remove-switch', switchNumber: number}
 *   | {type: 'set-key', ref: KeyRef, code: number, combination: number}
 *   | {type: 'set-mode', ref: AssignmentRef, mode: number}
 *   | {type: 'set-modifier', ref: KeyRef, bit: number, on: boolean}
 *   | {type: 'remove-assignment', ref: AssignmentRef}
 *   | {type: 'add-step', switchNumber: number, macro: number, at?: number, code: number,
 *      combination: number}
 *   | {type: 'remove-step', ref: StepRef}
 *   | {type: 'move-step', ref: StepRef, to: number}
 *   | {type: 'remove-macro', switchNumber: number, macro: number, shown?: Shown[]}
 *   | {type: 'fix-warning', switchNumber: number, id: string}
 *   | {type: 'set-model', productId: number | null}
 *   | {type: 'set-flag', flag: 'nosave' | 'default-tbl', on: boolean}} Action
 */

/**
 * A control of the view, by what it belongs to; `focusKey` names it.
 * @typedef {object} FocusTarget
 * @property {string} control  the control's job: 'edit', 'record', 'up', 'mode2', 'model', ...
 * @property {number} [switchNumber]
 * @property {number} [assignment]
 * @property {number} [macro]
 * @property {number} [step]
 */

/**
 * What an action did.
 * @typedef {object} Outcome
 * @property {'done' | 'gone' | 'refused' | 'unchanged'} status
 *   done: the document changed; gone: what the action names is no longer in
 *   the file (or no longer what the user saw), nothing was written;
 *   refused: it would break a line, nothing was written; unchanged: nothing
 *   to do
 * @property {string} message  what is told
 * @property {FocusTarget[]} focus  where the focus goes, in order of preference
 * @property {{switchNumber: number, macro: boolean} | null} [pending]  a switch
 *   the view goes on showing with a new, empty assignment or macro
 */

/** A description made from another revision of the document than the one acted on. */
export class StaleDescription extends Error {
  /**
   * @param {number} made  the revision the description was made from
   * @param {number} now  the document's revision
   */
  constructor(made, now) {
    super(`the description is of revision ${made}, the document is at ${now}`);
  }
}

/**
 * The data-focus name of a control.
 * @param {FocusTarget} target
 */
export function focusKey(target) {
  if (target.switchNumber === undefined) return target.control;
  let key = `s${target.switchNumber}`;
  if (target.assignment !== undefined) key += `:a${target.assignment}`;
  if (target.macro !== undefined) key += `:m${target.macro}`;
  if (target.step !== undefined) key += `:step${target.step}`;
  return `${key}:${target.control}`;
}

/**
 * The controls near a step, nearest first: its own, then its neighbours',
 * then the macro's and the switch's.
 * @param {number} n
 * @param {number} macro
 * @param {number} step
 * @param {string[]} controls  the step's own controls to try first
 * @returns {FocusTarget[]}
 */
function nearStep(n, macro, step, controls) {
  /** @type {FocusTarget[]} */
  const targets = [];
  const own = ['open', 'up', 'down', 'to-end', 'remove'];
  for (const control of [...controls, ...own.filter((c) => !controls.includes(c))]) {
    targets.push({ switchNumber: n, macro, step, control });
  }
  for (const other of [step, step - 1]) {
    if (other < 0) continue;
    for (const control of ['open', 'remove']) targets.push({ switchNumber: n, macro, step: other, control });
  }
  for (const control of ['record-steps', 'pauseA']) targets.push({ switchNumber: n, macro, control });
  return [...targets, ...nearSwitch(n)];
}

/**
 * The controls of a switch, then the ones that are always there.
 * @param {number} n
 * @returns {FocusTarget[]}
 */
export function nearSwitch(n) {
  return [{ switchNumber: n, control: 'edit' }, ...always()];
}

/** @returns {FocusTarget[]} */
function always() {
  return [{ control: 'add-switch' }, { control: 'model' }];
}

/**
 * @param {Description} description
 * @param {number} n
 * @returns {SwitchModel | undefined}
 */
function modelOf(description, n) {
  return switchModels(description).find((m) => m.switchNumber === n);
}

/**
 * The line an assignment or step names, when it is still what the user saw.
 * @param {Description} description
 * @param {KeyRef} ref
 * @returns {LineInfo | null}
 */
export function resolve(description, ref) {
  const model = modelOf(description, ref.switchNumber);
  if (!model) return null;
  /** @type {LineInfo | undefined} */
  let info;
  if (ref.kind === 'assignment') {
    info = model.assignments[ref.index];
  } else {
    const steps = model.macros[ref.macro];
    info = steps ? steps[ref.step] : undefined;
  }
  if (!info) return null;
  const shown = ref.shown;
  if (shown && (info.mode !== shown.mode || info.value !== shown.value ||
                info.combination !== shown.combination)) {
    return null;
  }
  return info;
}

/**
 * What the user sees of a line: recorded with an action so that the line
 * it finds later can be checked to be the same.
 * @param {LineInfo} info
 * @returns {Shown}
 */
export function shownOf(info) {
  return { mode: info.mode, value: info.value, combination: info.combination };
}

/**
 * The words for what an action could not find.
 * @param {string} what
 */
function gone(what) {
  return `${what} is no longer in the file as it was shown, so nothing was changed. ` +
    'The view now shows the file as it is.';
}

/**
 * The place, in the file, where a macro step at position `at` goes: before
 * the step that is there now, or after the last one. A new step always
 * plays: it never goes after the step that ends the macro.
 * @param {LineInfo[]} steps
 * @param {number | undefined} at
 * @returns {{index: number, position: number}} 0-based line index and the step's position
 */
function stepPlace(steps, at) {
  const end = steps.findIndex(isEndStep);
  const limit = end >= 0 ? end : steps.length;
  const position = at === undefined ? limit : Math.max(0, Math.min(at, limit));
  const index = position < steps.length ? steps[position].line - 1 : steps[steps.length - 1].line;
  return { index, position };
}

/**
 * Applies an action to the document. The description must be of the
 * document as it is now. When a line would become too long, nothing is
 * written.
 * @param {Action} action
 * @param {Description & {revision: number}} description
 * @param {DefinitionDocument} doc
 * @returns {Outcome}
 * @throws {StaleDescription} when the description is of another revision
 */
export function applyAction(action, description, doc) {
  if (description.revision !== doc.revision) {
    throw new StaleDescription(description.revision, doc.revision);
  }
  const before = doc.snapshot();
  try {
    return perform(action, description, doc);
  } catch (error) {
    if (!(error instanceof LineTooLong)) throw error;
    // Nothing of the action stays: it is all or nothing.
    doc.restore(before);
    return {
      status: 'refused',
      message: `Nothing was changed: ${error.message}. Shorten the line's comment first.`,
      focus: [],
    };
  }
}

/**
 * Applies an action to the document as it is now: the description is made
 * anew when the one at hand is of another revision (the text changed since
 * the view was drawn, the debounce of the listing included).
 * @param {Action} action
 * @param {DefinitionDocument} doc
 * @param {(Description & {revision: number}) | null} description  the last one made, if any
 * @param {(doc: DefinitionDocument) => (Description & {revision: number}) | null} describe
 * @returns {{outcome: Outcome | null, description: (Description & {revision: number}) | null}}
 *   outcome null: the file cannot be described, nothing was changed
 */
export function actOnCurrent(action, doc, description, describe) {
  const current = description && description.revision === doc.revision ? description : describe(doc);
  if (!current) return { outcome: null, description: null };
  return { outcome: applyAction(action, current, doc), description: current };
}

/**
 * @param {Action} action
 * @param {Description} description
 * @param {DefinitionDocument} doc
 * @returns {Outcome}
 */
function perform(action, description, doc) {
  switch (action.type) {
    case 'remove-switch': {
      const n = action.switchNumber;
      const lines = switchLines(description, n);
      if (lines.length === 0) {
        return { status: 'unchanged', message: `${switchName(n)} removed.`, focus: always(), pending: null };
      }
      removeLines(doc, lines);
      return { status: 'done', message: `${switchName(n)} removed.`, focus: always() };
    }
    case 'set-key':
    case 'set-modifier': {
      const ref = action.ref;
      const n = ref.switchNumber;
      if (ref.kind === 'assignment' && ref.create) {
        if (action.type !== 'set-key') return { status: 'unchanged', message: '', focus: [] };
        const mode = ref.mode || Mode.KeyState;
        addKeyLine(doc, description, n, { mode, code: action.code, combination: action.combination });
        return {
          status: 'done',
          message: `${switchName(n)} ${modePhrase(mode)}: ${keyWords(action.code, action.combination)}.`,
          focus: [{ switchNumber: n, assignment: ref.index, control: 'record' }, ...nearSwitch(n)],
          pending: null,
        };
      }
      const info = resolve(description, ref);
      const what = ref.kind === 'assignment'
        ? `${switchName(n)}'s assignment ${ref.index + 1}`
        : `Step ${ref.step + 1} of ${switchName(n)}'s macro`;
      if (!info) return { status: 'gone', message: gone(what), focus: nearSwitch(n) };
      const code = action.type === 'set-key' ? action.code : info.value & 0xff;
      const combination = action.type === 'set-key' ? action.combination
        : action.on ? info.combination | action.bit : info.combination & ~action.bit;
      setKeyLine(doc, info, { mode: info.mode, code, combination });
      const where = ref.kind === 'assignment'
        ? { switchNumber: n, assignment: ref.index }
        : { switchNumber: n, macro: ref.macro, step: ref.step };
      const control = action.type === 'set-key' ? 'record' : `mod${action.bit}`;
      const words = keyWords(code, combination, info.mode === Mode.Macro);
      const message = ref.kind === 'assignment'
        ? `${switchName(n)} ${modePhrase(info.mode)}: ${words}.`
        : `Step ${ref.step + 1} of ${switchName(n)}'s macro: ${words}.`;
      return {
        status: 'done', message,
        focus: [{ ...where, control }, { ...where, control: 'record' }, ...nearSwitch(n)],
      };
    }
    case 'set-mode': {
      const ref = action.ref;
      const n = ref.switchNumber;
      const mode = action.mode;
      if (ref.create) {
        return {
          status: 'unchanged', message: '',
          focus: mode === Mode.Macro ? [{ switchNumber: n, macro: 0, control: 'record-steps' }]
            : [{ switchNumber: n, assignment: ref.index, control: `mode${mode}` }],
          pending: { switchNumber: n, macro: mode === Mode.Macro },
        };
      }
      const info = resolve(description, ref);
      if (!info) {
        return { status: 'gone', message: gone(`${switchName(n)}'s assignment ${ref.index + 1}`), focus: nearSwitch(n) };
      }
      const model = /** @type {SwitchModel} */ (modelOf(description, n));
      if (mode === Mode.Macro) {
        const code = info.value & 0xff;
        if (code === 0) {
          // A macro that began with "nothing" would end before its first
          // step: the line goes, and the switch shows an empty macro.
          removeLines(doc, [info.line]);
          return {
            status: 'done',
            message: `${switchName(n)}: a macro with no steps yet. Record its steps or add them from the list.`,
            focus: [{ switchNumber: n, macro: model.macros.length, control: 'record-steps' }, ...nearSwitch(n)],
            pending: { switchNumber: n, macro: true },
          };
        }
        setKeyLine(doc, info, { mode, code, combination: info.combination });
        return {
          status: 'done',
          message: `${switchName(n)}: a macro, with ${keyWords(code, info.combination)} as its first step.`,
          focus: [{ switchNumber: n, macro: model.macros.length, step: 0, control: 'open' }, ...nearSwitch(n)],
        };
      }
      setKeyLine(doc, info, { mode, code: info.value & 0xff, combination: info.combination });
      return {
        status: 'done',
        message: `${switchName(n)}: ${modePhrase(mode)} ${keyWords(info.value & 0xff, info.combination)}.`,
        focus: [{ switchNumber: n, assignment: ref.index, control: `mode${mode}` }, ...nearSwitch(n)],
      };
    }
    case 'remove-assignment': {
      const ref = action.ref;
      const n = ref.switchNumber;
      const info = resolve(description, ref);
      if (!info) {
        return { status: 'gone', message: gone(`${switchName(n)}'s assignment ${ref.index + 1}`), focus: nearSwitch(n) };
      }
      removeLines(doc, [info.line]);
      const index = ref.index;
      return {
        status: 'done',
        message: `${switchName(n)}: ${modePhrase(info.mode)} ${keyWords(info.value, info.combination)} removed.`,
        focus: [
          { switchNumber: n, assignment: index, control: 'remove' },
          { switchNumber: n, assignment: index - 1, control: 'remove' },
          { switchNumber: n, control: 'add-assignment' },
          ...nearSwitch(n),
        ],
      };
    }
    case 'add-step': {
      const n = action.switchNumber;
      const model = modelOf(description, n);
      const steps = model ? model.macros[action.macro] : undefined;
      const setting = { mode: Mode.Macro, code: action.code, combination: action.combination };
      const words = keyWords(action.code, action.combination, true);
      if (!steps) {
        if (model && action.macro < model.macros.length) {
          return { status: 'gone', message: gone(`${switchName(n)}'s macro`), focus: nearSwitch(n) };
        }
        // The first step of a new macro: after the switch's last line.
        addKeyLine(doc, description, n, setting);
        return {
          status: 'done', message: `${switchName(n)}'s macro, step 1: ${words}.`,
          focus: [{ switchNumber: n, macro: action.macro, control: 'record-steps' }, ...nearSwitch(n)],
          pending: null,
        };
      }
      const place = stepPlace(steps, action.at);
      addKeyLine(doc, description, n, setting, place.index);
      return {
        status: 'done',
        message: `${switchName(n)}'s macro, step ${place.position + 1}: ${words}.`,
        focus: [{ switchNumber: n, macro: action.macro, control: 'record-steps' }, ...nearSwitch(n)],
      };
    }
    case 'remove-step': {
      const ref = action.ref;
      const n = ref.switchNumber;
      const info = resolve(description, ref);
      if (!info) {
        return { status: 'gone', message: gone(`Step ${ref.step + 1} of ${switchName(n)}'s macro`), focus: nearSwitch(n) };
      }
      removeLines(doc, [info.line]);
      const steps = /** @type {SwitchModel} */ (modelOf(description, n)).macros[ref.macro];
      // The step that takes its place, else the one before it.
      const next = ref.step < steps.length - 1 ? ref.step : ref.step - 1;
      return {
        status: 'done',
        message: `Step ${ref.step + 1} of ${switchName(n)}'s macro removed: ${keyWords(info.value, info.combination, true)}.`,
        focus: next >= 0 ? nearStep(n, ref.macro, next, ['remove']) : nearSwitch(n),
      };
    }
    case 'move-step': {
      const ref = action.ref;
      const n = ref.switchNumber;
      const info = resolve(description, ref);
      const steps = info ? /** @type {SwitchModel} */ (modelOf(description, n)).macros[ref.macro] : [];
      if (!info || action.to < 0 || action.to >= steps.length || action.to === ref.step) {
        return { status: 'gone', message: gone(`Step ${ref.step + 1} of ${switchName(n)}'s macro`), focus: nearSwitch(n) };
      }
      const target = steps[action.to];
      // Before the step it moves up to; after the one it moves down past.
      moveLine(doc, info.line - 1, action.to < ref.step ? target.line - 1 : target.line);
      const up = action.to < ref.step;
      const played = !isPlayedStep(info) && isPlayedStep(target) ? ', and now plays' : '';
      return {
        status: 'done',
        message: `Step ${ref.step + 1} of ${switchName(n)}'s macro moved ${up ? 'up' : 'down'} to step ${action.to + 1}${played}.`,
        focus: nearStep(n, ref.macro, action.to, [up ? 'up' : 'down', up ? 'down' : 'up']),
      };
    }
    case 'remove-macro': {
      const n = action.switchNumber;
      const model = modelOf(description, n);
      const steps = model ? model.macros[action.macro] : undefined;
      const shown = action.shown;
      const same = (/** @type {LineInfo} */ info, /** @type {number} */ k) => !shown ||
        (info.value === shown[k].value && info.combination === shown[k].combination && info.mode === shown[k].mode);
      if (!steps || (shown && (shown.length !== steps.length || !steps.every(same)))) {
        return { status: 'gone', message: gone(`${switchName(n)}'s macro`), focus: nearSwitch(n) };
      }
      removeLines(doc, steps.map((s) => s.line));
      return {
        status: 'done', message: `${switchName(n)}'s macro removed.`,
        focus: [{ switchNumber: n, control: 'add-macro' }, { switchNumber: n, control: 'add-assignment' }, ...nearSwitch(n)],
      };
    }
    case 'fix-warning': {
      const n = action.switchNumber;
      const model = modelOf(description, n);
      const warning = model ? switchWarnings(model, description.productId).find((w) => w.id === action.id) : undefined;
      if (!warning || warning.remove.length === 0) {
        return { status: 'gone', message: `That warning about ${switchName(n)} no longer applies, so nothing was changed.`, focus: nearSwitch(n) };
      }
      removeLines(doc, warning.remove);
      return {
        status: 'done',
        message: `${switchName(n)}: ${warning.remove.length === 1 ? 'line' : 'lines'} ${warning.remove.join(', ')} removed.`,
        focus: nearSwitch(n),
      };
    }
    case 'set-model': {
      const productId = action.productId;
      const pids = description.lines.filter((info) => info.kind === LineKind.Pid);
      if (productId === null && pids.length === 0) return { status: 'unchanged', message: '', focus: [{ control: 'model' }] };
      setModel(doc, description, productId);
      return {
        status: 'done',
        message: productId === null ? 'PID line removed.' : `Model set to ${productId.toString(16)}.`,
        focus: [{ control: 'model' }],
      };
    }
    case 'set-flag': {
      const kind = action.flag === 'nosave' ? LineKind.NoSave : LineKind.DefaultTable;
      const has = description.lines.some((info) => info.kind === kind);
      const word = action.flag === 'nosave' ? 'NOSAVE' : 'DEFAULT_TBL';
      if (has === action.on) return { status: 'unchanged', message: '', focus: [{ control: action.flag }] };
      setFlag(doc, description, kind, action.on);
      return {
        status: 'done', message: action.on ? `${word} line added.` : `${word} line removed.`,
        focus: [{ control: action.flag }],
      };
    }
    default:
      return { status: 'unchanged', message: '', focus: [] };
  }
}
