// The switches of a definition file, told in words: what each switch sends
// in each mode, its macros step by step, and the warnings of the analysis
// where they belong. Built from the program's description of the file
// (core.js); pure, no DOM.

import { LineKind, LineProblem, Mode } from './core.js';
import { describeKey } from './keys.js';
import { belongsTo, switchName } from './writer.js';

/** @typedef {import('./core.js').Description} Description */
/** @typedef {import('./core.js').LineInfo} LineInfo */

/** The modes as the view offers them, each explained in one line. */
export const kModes = Object.freeze([
  { mode: Mode.KeyState, label: 'While held', phrase: 'while held',
    explain: 'The key is held down for as long as the pedal is.' },
  { mode: Mode.FrontEdge, label: 'When pressed', phrase: 'when pressed',
    explain: 'The key is pressed and let go once, as the pedal goes down.' },
  { mode: Mode.RearEdge, label: 'When released', phrase: 'when released',
    explain: 'The key is pressed and let go once, as the pedal comes up.' },
  { mode: Mode.Macro, label: 'Macro', phrase: 'macro',
    explain: 'A list of keys and pauses, typed one after the other when the pedal goes down.' },
]);

/** The models, by product id, in words. */
export const kModels = Object.freeze([
  { productId: 0x3101, label: '3101: no macros', limit: 0 },
  { productId: 0x3102, label: '3102: macros of up to 8 steps', limit: 8 },
  { productId: 0x3103, label: '3103: macros of up to 16 steps', limit: 16 },
]);

/** All switch numbers: FS0 to FS8, AUX9 to AUX14. */
export const kSwitchNumbers = Object.freeze(Array.from({ length: 15 }, (_, n) => n));

/**
 * One switch of the file.
 * @typedef {object} SwitchModel
 * @property {number} switchNumber
 * @property {LineInfo[]} assignments  its key lines in the three key modes, in file order
 * @property {LineInfo[][]} macros  its macros: runs of macro steps, each from step 1, with
 *   the line that ends it and the steps after that end, which are not played
 * @property {LineInfo[]} ignored  lines that name it but do nothing (no mode words, no CODE)
 */

/**
 * Whether a line ends the macro before it, as the analysis says ("End of
 * MACRO. Ignore after this."): code 0 while a macro is being read, in
 * whatever mode.
 * @param {LineInfo} info
 */
export function isEndStep(info) {
  return !!info.endsMacro;
}

/**
 * Whether a macro step plays: it is neither the end nor after it.
 * @param {LineInfo} info
 */
export function isPlayedStep(info) {
  return !info.endsMacro && !info.afterEnd;
}

/**
 * The switches the file defines, by number.
 * @param {Description} description
 * @returns {SwitchModel[]}
 */
export function switchModels(description) {
  /** @type {Map<number, SwitchModel>} */
  const models = new Map();
  const model = (/** @type {number} */ n) => {
    let found = models.get(n);
    if (!found) {
      found = { switchNumber: n, assignments: [], macros: [], ignored: [] };
      models.set(n, found);
    }
    return found;
  };
  for (const info of description.lines) {
    if (info.kind === LineKind.Key) {
      const m = model(info.switchNumber);
      const macro = m.macros[m.macros.length - 1];
      if (info.mode === Mode.Macro) {
        // Step 1 starts a macro (after a line of another switch the steps
        // count from 1 again); the steps after an end stay with it.
        if (!macro || (info.macroStep === 1 && !info.afterEnd)) m.macros.push([info]);
        else macro.push(info);
      } else if (info.endsMacro && macro) {
        // A code 0 in another mode ends the macro being read.
        macro.push(info);
      } else {
        m.assignments.push(info);
      }
    } else if (belongsTo(info, info.switchNumber)) {
      // A line that names the switch but misses its mode words or CODE.
      model(info.switchNumber).ignored.push(info);
    }
  }
  return [...models.values()].sort((a, b) => a.switchNumber - b.switchNumber);
}

/**
 * The most macro steps the model takes: 0 for none, null when not known.
 * @param {number} productId
 */
export function stepLimit(productId) {
  const model = kModels.find((m) => m.productId === productId);
  return model ? model.limit : null;
}

/**
 * A key with its modifiers in words; code 0 is "nothing" (in a macro it
 * ends the macro).
 * @param {number} code
 * @param {number} combination
 * @param {boolean} [inMacro]
 */
export function keyWords(code, combination, inMacro = false) {
  if (code === 0) return inMacro ? 'end of macro' : 'nothing';
  if (code < 0 || code > 0xff) return describeKey(code & 0xff, combination & 0x0f);
  return describeKey(code, combination & 0x0f);
}

/** @param {number} mode */
export function modePhrase(mode) {
  const found = kModes.find((m) => m.mode === mode);
  return found ? found.phrase : '';
}

/**
 * The switch in one sentence: "FS2: when pressed Ctrl+C; when released
 * Ctrl+V", "FS4: macro Shift+H, I, Pause A, Enter (4 of 8 steps)".
 * @param {SwitchModel} model
 * @param {number} productId
 */
export function switchSummary(model, productId) {
  const parts = model.assignments.map((info) =>
    `${modePhrase(info.mode)} ${keyWords(info.value, info.combination)}`);
  const limit = stepLimit(productId);
  for (const steps of model.macros) {
    const played = steps.filter(isPlayedStep);
    const words = played.map((info) => keyWords(info.value, info.combination, true));
    if (steps.some(isEndStep)) words.push('end of macro');
    const count = played.length === 1 ? '1 step' : `${played.length} steps`;
    const of = limit ? ` (${played.length} of ${limit} steps)` : ` (${count})`;
    const after = steps.filter((info) => info.afterEnd).length;
    const notPlayed = after > 0 ? `; ${after} more not played` : '';
    parts.push(`macro ${words.join(', ')}${of}${notPlayed}`);
  }
  if (parts.length === 0) parts.push('nothing yet');
  return `${switchName(model.switchNumber)}: ${parts.join('; ')}`;
}

/**
 * A warning of the analysis about a switch, with the lines a fix removes.
 * @typedef {object} Warning
 * @property {string} id  what the warning is, apart from line numbers: its kind and the
 *   definition it is about ("repeat:2", "refused:0", "no-macros:0", "ignored:1")
 * @property {string} text
 * @property {number[]} lines  the lines the warning is about
 * @property {number[]} remove  the lines "remove the others" removes; empty when there is no such fix
 * @property {string} [fix]  the label of that fix
 */

/** @param {number[]} lines */
function lineList(lines) {
  if (lines.length === 1) return `line ${lines[0]}`;
  const last = lines[lines.length - 1];
  const consecutive = last - lines[0] === lines.length - 1;
  if (consecutive) return `lines ${lines[0]} to ${last}`;
  return `lines ${lines.slice(0, -1).join(', ')} and ${last}`;
}

/**
 * The analysis' warnings about one switch, in words.
 * @param {SwitchModel} model
 * @param {number} productId
 * @returns {Warning[]}
 */
export function switchWarnings(model, productId) {
  const name = switchName(model.switchNumber);
  /** @type {Warning[]} */
  const warnings = [];
  // What each slot of the switch holds, in file order: the key modes one
  // each, and the macro; a repeat replaces what was sent before it.
  const definitions = [
    ...model.assignments.map((info) => ({ lines: [info.line], first: info, mode: info.mode })),
    ...model.macros.map((steps) => ({ lines: steps.map((s) => s.line), first: steps[0], mode: Mode.Macro })),
  ].sort((a, b) => a.first.line - b.first.line);
  definitions.forEach((definition, index) => {
    if (!definition.first.repeated) return;
    // The analysis' rule: a key mode repeats the same mode or a macro; a
    // macro repeats a macro or a key mode that sends something.
    const earlier = definitions.slice(0, index).filter((other) => (definition.mode === Mode.Macro
      ? other.mode === Mode.Macro || other.first.value !== 0
      : other.mode === definition.mode || other.mode === Mode.Macro));
    const earlierLines = earlier.flatMap((other) => other.lines);
    if (earlier.length === 0) {
      warnings.push({ id: `repeat:${index}`, text: `Line ${definition.first.line} repeats an earlier definition of ${name}.`,
        lines: definition.lines, remove: [] });
      return;
    }
    const here = definition.mode === Mode.Macro ? `The macro from line ${definition.first.line}`
      : `Line ${definition.first.line}`;
    warnings.push({
      id: `repeat:${index}`,
      text: `${here} repeats what ${lineList(earlier.map((o) => o.first.line))} ` +
        `${earlier.length === 1 ? 'defines' : 'define'} for ${name}. A load sends both, in file ` +
        `order: the foot switch is left with ${here.toLowerCase()}, the one sent last.`,
      lines: [...earlierLines, ...definition.lines],
      remove: earlierLines,
      fix: `Keep ${here.toLowerCase()} only`,
    });
  });
  const limit = stepLimit(productId);
  model.macros.forEach((steps, macro) => {
    const refused = steps.filter((info) => info.refused);
    if (refused.length > 0) {
      warnings.push({
        id: `refused:${macro}`,
        text: `The macro from line ${steps[0].line} has ${steps.length} steps; the ${productId.toString(16)} ` +
          `takes ${limit}. The analysis refuses steps ${refused[0].macroStep} to ` +
          `${refused[refused.length - 1].macroStep} (${lineList(refused.map((s) => s.line))}), ` +
          'but a load sends them all the same.',
        lines: refused.map((s) => s.line), remove: refused.map((s) => s.line),
        fix: 'Remove the steps beyond the limit',
      });
    }
    const unsupported = steps.filter((info) => info.noMacros);
    if (unsupported.length > 0) {
      warnings.push({
        id: `no-macros:${macro}`,
        text: `The 3101 takes no macros: the analysis says "Can not use MACRO" for ` +
          `${lineList(unsupported.map((s) => s.line))}.`,
        lines: unsupported.map((s) => s.line), remove: [],
      });
    }
  });
  model.ignored.forEach((info, k) => {
    const why = info.problem === LineProblem.NoMode
      ? 'has no mode words (KEY STATE, FRONT EDGE, REAR EDGE or KEY MACRO, in this order)'
      : 'has no CODE field after its mode words';
    warnings.push({ id: `ignored:${k}`, text: `Line ${info.line} names ${name} but ${why}: it does nothing.`,
      lines: [info.line], remove: [info.line], fix: `Remove line ${info.line}` });
  });
  return warnings;
}

/**
 * Lines of the file that do nothing and belong to no switch, in words.
 * @param {Description} description
 * @returns {{line: number, text: string}[]}
 */
export function ignoredLines(description) {
  /** @type {{line: number, text: string}[]} */
  const notes = [];
  for (const info of description.lines) {
    if (info.kind !== LineKind.Ignored) continue;
    /** @type {Record<number, string>} */
    const reasons = {
      [LineProblem.NoKeyword]: 'does not begin with PID, VID, FS, AUX, NOSAVE or DEFAULT_TBL in its first column',
      [LineProblem.NoEquals]: 'has no "=" with a number after PID or VID',
      [LineProblem.OutOfRange]: `names switch ${info.switchNumber}, which does not exist (FS0 to FS8, AUX9 to AUX14)`,
      [LineProblem.SpoiledByKeyword]: 'holds PID, VID, FS or AUX further on, which keeps it from being read',
    };
    const reason = reasons[info.problem];
    if (reason) notes.push({ line: info.line, text: `Line ${info.line} ${reason}: it does nothing.` });
  }
  return notes;
}
