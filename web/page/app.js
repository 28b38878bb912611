// The page's wiring: the document and its editor, the pedals view, the
// analysis, loads into the foot switch and their results, files in and out.
// Assembled after the module's factory (createFsprog), the bundled example
// (kExample) and the module's WebAssembly as base64 (kWasmBase64).

import {
  Core, CoreError, LineKind, Mode, kMaxFileBytes, kMaxFileLines, kModeAnalyse, kModeLoad, kModeUsage,
} from './core.js';
import { actOnCurrent } from './actions.js';
import { Announcer } from './announcer.js';
import { DiscardQuestion } from './discard.js';
import { DefinitionDocument, sameContent } from './document.js';
import { isLinux, loadGuidance } from './guidance.js';
import { Gutter, countLines } from './gutter.js';
import { History } from './history.js';
import { KeyPicker } from './key_picker.js';
import { keyByUsage } from './keys.js';
import { readLayout, typedHere } from './layout.js';
import { Listing } from './listing.js';
import { PedalsView } from './pedals.js';
import { kRecordPrefix } from './records.js';
import { RecordsView } from './records_view.js';
import { TryPanel } from './try_panel.js';

/** @typedef {import('./core.js').Description} Description */
/** @typedef {import('./actions.js').Action} Action */
/** @typedef {import('./actions.js').FocusTarget} FocusTarget */
/** @typedef {import('./document.js').DocumentSnapshot} DocumentSnapshot */
/** @typedef {import('./history.js').Change} Change */
/** @typedef {import('./history.js').TextSelection} TextSelection */
/** @typedef {import('./guidance.js').Guidance} Guidance */
/** @typedef {import('./guidance.js').ChosenDevice} ChosenDevice */

const kVendorId = 0x2c7e;
const kAnalysisDelayMs = 300;
// Files with more key lines than this are shown in the text and the
// analysis only: a view of every line would take the page longer to draw
// than anyone can read it.
const kViewKeyLines = 2000;
const kRunTitles = ['Analysis', 'Load', 'Usage (/h)'];
// The lines that the states kept for Undo may hold together (one pointer
// each; the lines themselves are shared between states): about 16 MB.
const kHistoryLines = 2000000;

/**
 * The exit codes in words, as the README's table has them.
 * @param {number} code
 * @param {number} mode
 */
function exitMeaning(code, mode) {
  switch (code) {
    case 0: return mode === kModeLoad ? 'the load finished.' : 'the analysis is shown.';
    case 1: return 'a write reached the foot switch only in part (LOAD ERROR).';
    case 2: return 'a write to the foot switch failed (LOAD ERROR).';
    case 10: return 'the foot switch was found but could not be opened (OPEN ERROR).';
    case 11: return 'no usable foot switch was found (OPEN ERROR).';
    case 100: return 'the definition file cannot be opened or read.';
    case 256: return 'the usage screen was shown.';
    default: return 'unknown exit code.';
  }
}

/**
 * A failure inside the page's program, in words, naming the file.
 * @param {unknown} error
 * @param {string} name
 */
function failureText(error, name) {
  if (error instanceof CoreError) {
    if (error.kind === 'too-large') {
      return `${name} is too large for the page: ${error.message}. ` +
        `Check it with the command line: fsprog ${name} /t`;
    }
    if (error.kind === 'out-of-memory') {
      return `${name}: the page ran out of memory. Check it with the command line: fsprog ${name} /t`;
    }
    return `${name}: an internal error of the page's program stopped the run (${error.message}). ` +
      'The next run starts it anew.';
  }
  return `${name}: the run failed (${String(error)}).`;
}

/** @param {string} id */
function $(id) {
  return /** @type {HTMLElement} */ (document.getElementById(id));
}

const editor = /** @type {HTMLTextAreaElement} */ ($('editor'));
const status = $('status');
const result = $('result');
const fileInput = /** @type {HTMLInputElement} */ ($('file-input'));
const dropZone = $('drop-zone');
const loadButton = /** @type {HTMLButtonElement} */ ($('load'));
const usageButton = /** @type {HTMLButtonElement} */ ($('usage'));
const announcer = $('announcer');

// ---- Announcements -----------------------------------------------------------

const announcements = new Announcer(announcer);
/**
 * Tells screen readers, once and in turn, of a change the user did not make
 * themselves; the same text again is told again.
 * @param {string} text
 */
function announce(text) {
  announcements.say(text);
}

// ---- The document --------------------------------------------------------------

let doc = new DefinitionDocument('TolvarCode.txt', new TextEncoder().encode(kExample));
const editorGutter = new Gutter($('editor-gutter'), editor);
let editorLines = 0;

function updateEditorGutter() {
  const count = countLines(editor.value);
  if (count !== editorLines) {
    editorLines = count;
    editorGutter.set(count, (i) => String(i + 1));
  }
}

// The bytes the editor cannot show, named with their lines, for as long as
// the file has them.
const kHiddenWords = {
  bom: 'a UTF-8 byte-order mark before line 1, which the editor does not show: fsprog reads it as part of line 1, so that line is not read as a keyword',
  cr: 'carriage returns that end no line, shown as ␍: fsprog reads them as part of the line',
  nul: 'NUL bytes, shown as ␀: fsprog reads nothing of a line after one',
  control: 'other control bytes, shown as their pictures (␁ to ␟, ␡)',
  invalid: 'bytes that are not UTF-8, shown as �-like marks',
};

function showHiddenBytes() {
  const hidden = doc.hiddenBytes();
  const box = $('hidden-bytes');
  box.hidden = hidden.length === 0;
  const list = $('hidden-bytes-list');
  list.replaceChildren(...hidden.map((found) => {
    const item = document.createElement('li');
    const lines = found.lines.length > 12
      ? `${found.lines.slice(0, 12).join(', ')} and ${found.lines.length - 12} more`
      : found.lines.join(', ');
    item.textContent = `${found.lines.length === 1 ? 'Line' : 'Lines'} ${lines}: ${kHiddenWords[found.kind]}.`;
    return item;
  }));
}

/**
 * Puts a document into the editor, with a history of its own, unchanged
 * since it was opened. Only replaceDocument() and the start call this.
 * @param {DefinitionDocument} next
 */
function showDocument(next) {
  doc = next;
  editor.value = doc.text();
  $('file-name').textContent = doc.name;
  savedState = doc.snapshot();
  history.reset(savedState);
  updateEditorGutter();
  showHiddenBytes();
  showHistory();
}

/**
 * Shows the document's text after a change that did not come from the
 * editor, keeping the editor's scroll position.
 */
function showText() {
  const scroll = editor.scrollTop;
  editor.value = doc.text();
  editor.scrollTop = scroll;
  updateEditorGutter();
  showHiddenBytes();
}

// ---- Undo, redo and unsaved changes ----------------------------------------------

const history = /** @type {History<DocumentSnapshot>} */ (
  new History(doc.snapshot(), { sizeOf: (state) => state.lines.length, sizeLimit: kHistoryLines }));
// The document as it was opened or last saved.
let savedState = doc.snapshot();
let unsaved = false;
const undoButton = /** @type {HTMLButtonElement} */ ($('undo'));
const redoButton = /** @type {HTMLButtonElement} */ ($('redo'));
const discardQuestion = new DiscardQuestion(/** @type {HTMLDialogElement} */ ($('discard')));

/** @param {BeforeUnloadEvent} event */
function keepOnUnload(event) {
  event.preventDefault();
  event.returnValue = '';
}

/** @returns {TextSelection} */
function editorSelection() {
  return { start: editor.selectionStart, end: editor.selectionEnd };
}

/**
 * Records the document as it is now in the history: the one call after
 * every change of its content, from the view or the text.
 * @param {string} label  what the change did, in words: "FS2 removed"
 * @param {Partial<Change>} [details]  the selection before it; typing that may join a group
 */
function commit(label, details = {}) {
  history.record(doc.snapshot(), { after: editorSelection(), ...details, label });
  showHistory();
}

// The Undo and Redo buttons name what they would do; the file's heading
// says whether it has changes that are not saved, and leaving the page
// asks first while it has.
function showHistory() {
  const focused = document.activeElement;
  /** @type {[HTMLButtonElement, string][]} */
  const buttons = [[undoButton, history.undoLabel], [redoButton, history.redoLabel]];
  for (const [button, what] of buttons) {
    /** @type {HTMLElement} */ (button.lastElementChild).textContent = what ? `: ${what}` : '';
    button.disabled = what === '';
  }
  // A button that goes out under the focus hands it on.
  if (focused instanceof HTMLButtonElement && focused.disabled) {
    (focused === undoButton && !redoButton.disabled ? redoButton
      : focused === redoButton && !undoButton.disabled ? undoButton : editor).focus();
  }
  const now = !sameContent(doc.snapshot(), savedState);
  if (now !== unsaved) {
    unsaved = now;
    $('file-state').textContent = unsaved ? ' (not saved)' : '';
    if (unsaved) window.addEventListener('beforeunload', keepOnUnload);
    else window.removeEventListener('beforeunload', keepOnUnload);
  }
}

/**
 * After a change of the whole document that the editor did not make (an
 * undo, the hidden bytes removed): the text, the view and the analysis
 * follow; a recording or the key list ends, since what it was for may be
 * gone.
 * @returns {string[]} the warnings that appeared, to be told after the change
 */
function afterDocumentChange() {
  showText();
  showHistory();
  pedals.closeInputs();
  const fresh = refreshView();
  analyseSoon();
  return fresh;
}

/**
 * Undoes or redoes the last change: the text, the selection and the view
 * as they were, told to screen readers.
 * @param {boolean} back  true: undo; false: redo
 */
function undoOrRedo(back) {
  const step = back ? history.undo() : history.redo();
  if (!step) return;
  doc.restore(step.state);
  const fresh = afterDocumentChange();
  if (step.selection) {
    const length = editor.value.length;
    editor.setSelectionRange(Math.min(step.selection.start, length), Math.min(step.selection.end, length));
  }
  announce(`${back ? 'Undone' : 'Redone'}: ${step.label}.`);
  for (const warning of fresh) announce(`Warning: ${warning}`);
}

/**
 * Replaces the document with another file, after asking when the one
 * shown has unsaved changes; every replacement goes through here.
 * @param {DefinitionDocument} next
 * @returns {Promise<boolean>} whether it was replaced
 */
async function replaceDocument(next) {
  if (unsaved && !(await discardQuestion.ask(doc.name, next.name))) return false;
  // The editors, the recorder and the key list were for the file that goes.
  pedals.reset();
  showDocument(next);
  return true;
}

// ---- The program ------------------------------------------------------------------

/** @param {string} text */
function decodeBase64(text) {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

const wasm = decodeBase64(kWasmBase64);
const core = new Core(() => createFsprog({ wasmBinary: wasm }));
const listing = new Listing($('output'), $('output-gutter'));

/**
 * @param {string} text
 * @param {boolean} [failed]
 */
function setStatus(text, failed) {
  status.textContent = text;
  status.classList.toggle('failed', !!failed);
}

/**
 * Runs the analysis or the usage screen and shows its result. Every run
 * ends on screen with its own result or a failure that names the file.
 * @param {number} mode  kModeAnalyse or kModeUsage
 */
async function run(mode) {
  const bytes = mode === kModeUsage ? new Uint8Array(0) : doc.toBytes();
  const name = doc.name;
  result.setAttribute('aria-busy', 'true');
  const started = performance.now();
  try {
    const outcome = await core.run(mode, name, bytes);
    // How long the run took, for measurements.
    result.dataset.runMilliseconds = (performance.now() - started).toFixed(1);
    listing.show(outcome.text, outcome.marks);
    clearFind();
    $('result-heading').textContent = kRunTitles[mode];
    setStatus(`Exit code ${outcome.code}: ${exitMeaning(outcome.code, mode)}`,
      outcome.code !== 0 && outcome.code !== 256);
  } catch (error) {
    listing.show('', new Int32Array(0));
    clearFind();
    $('result-heading').textContent = kRunTitles[mode];
    setStatus(failureText(error, name), true);
  } finally {
    result.setAttribute('aria-busy', 'false');
    // Counts the runs that have ended, for whoever waits for one.
    result.dataset.runs = String(Number(result.dataset.runs || 0) + 1);
    // A run that started a new module lets the view follow again.
    if (!description) refreshView();
  }
}

// ---- The pedals view -----------------------------------------------------------------

/** @type {Map<string, string>} */
let layout = new Map();
/** @param {number} usage */
const typed = (usage) => typedHere(layout, keyByUsage(usage));
const picker = new KeyPicker(/** @type {HTMLDialogElement} */ ($('key-picker')),
  (entry) => typedHere(layout, entry));

/**
 * The description of the document, made from the revision it is of.
 * @type {(Description & {revision: number}) | null}
 */
let description = null;

/**
 * Applies an action of the pedals view to the file as it is now: the
 * description is made anew when the text has changed since the last one.
 * The action's message is told first, then the warnings it caused.
 * @param {Action} action
 * @param {string} [prefer]  the data-focus name of the control the focus goes back to
 */
function act(action, prefer) {
  const before = editorSelection();
  const { outcome } = actOnCurrent(action, doc, description, () => {
    describeDocument();
    return description;
  });
  if (!outcome) {
    announce('The pedals view cannot follow the file just now, so nothing was changed.');
    return;
  }
  if (outcome.pending !== undefined) {
    pedals.pending = outcome.pending
      ? { switchNumber: outcome.pending.switchNumber, mode: outcome.pending.macro ? Mode.Macro : Mode.KeyState }
      : null;
  }
  if (outcome.status === 'done') {
    showText();
    commit(outcome.message.replace(/\.$/, ''), { before });
  }
  const fresh = refreshView(prefer && outcome.status !== 'gone'
    ? [{ control: prefer }, ...outcome.focus] : outcome.focus);
  // Why nothing was written stays in sight until the next action.
  const message = $('pedals-message');
  const unwritten = outcome.status === 'refused' || outcome.status === 'gone';
  message.hidden = !unwritten;
  message.textContent = unwritten ? outcome.message : '';
  announce(outcome.message);
  for (const warning of fresh) announce(`Warning: ${warning}`);
  if (outcome.status === 'done') analyseSoon();
}

/**
 * Sets the file's model (its PID lines) as the view's Model control does.
 * @param {number} productId
 */
function setModelOf(productId) {
  act({ type: 'set-model', productId });
}

const pedals = new PedalsView($('pedals-body'), {
  act,
  announce,
  picker,
  recorder: $('recorder'),
  typed,
});

const tryPanel = new TryPanel($('try'), { announce });

/** Describes the document; says so in the view when it cannot. */
function describeDocument() {
  const revision = doc.revision;
  try {
    const made = core.describe(doc.toBytes());
    description = made ? { ...made, revision } : null;
  } catch (error) {
    description = null;
    tryPanel.setDescription(null);
    pedals.unavailable(`The pedals view cannot show this file. ${failureText(error, doc.name)}`);
    return false;
  }
  return description !== null;
}

/**
 * Describes the file and draws the view from it; says so when the view
 * cannot follow the file.
 * @param {FocusTarget[]} [focus]
 * @returns {string[]} the warnings that appeared
 */
function refreshView(focus) {
  const described = describeDocument();
  tryPanel.setDescription(description);
  if (!described || !description) return [];
  const keyLines = description.lines.filter((info) => info.kind === LineKind.Key).length;
  if (keyLines > kViewKeyLines) {
    pedals.unavailable(`${doc.name} has ${keyLines.toLocaleString('en')} key lines, more than the ` +
      `pedals view shows (${kViewKeyLines.toLocaleString('en')}). The text and the analysis work as usual.`);
    return [];
  }
  return pedals.render(description, focus);
}

// ---- Actions ------------------------------------------------------------------------

let analysisTimer = 0;
function analyseSoon() {
  clearTimeout(analysisTimer);
  analysisTimer = window.setTimeout(() => {
    analysisTimer = 0;
    run(kModeAnalyse);
  }, kAnalysisDelayMs);
}

// After an edit in the text: the view follows before the next frame, and
// the analysis once typing pauses. Only the listing waits: the view is
// never behind the text when the user acts on it.
let viewFrame = 0;
function followText() {
  if (!viewFrame) {
    viewFrame = requestAnimationFrame(() => {
      viewFrame = 0;
      for (const warning of refreshView()) announce(`Warning: ${warning}`);
    });
  }
  analyseSoon();
}

/**
 * Says that a file was not opened, and why, in place of a result.
 * @param {string} name
 * @param {string} what  "12,345,678 bytes"
 */
function refuse(name, what) {
  listing.show('', new Int32Array(0));
  setStatus(`${name} was not opened: it has ${what}, and the page takes files of up to ` +
    `${kMaxFileBytes / (1024 * 1024)} MiB and ${kMaxFileLines.toLocaleString('en')} lines. ` +
    `Check it with the command line: fsprog ${name} /t`, true);
  result.dataset.runs = String(Number(result.dataset.runs || 0) + 1);
}

/** @param {File} file */
async function openFile(file) {
  // A file too large for the editor is refused before it is read whole.
  if (file.size > kMaxFileBytes) {
    refuse(file.name, `${file.size.toLocaleString('en')} bytes`);
    return;
  }
  let bytes;
  try {
    bytes = new Uint8Array(await file.arrayBuffer());
  } catch (error) {
    setStatus(`Can not read ${file.name}: ${/** @type {Error} */ (error).message}`, true);
    return;
  }
  // Lines as fsprog counts them: a last line needs no line feed.
  let lines = bytes.length > 0 && bytes[bytes.length - 1] !== 0x0a ? 1 : 0;
  for (let at = bytes.indexOf(0x0a); at >= 0; at = bytes.indexOf(0x0a, at + 1)) ++lines;
  if (lines > kMaxFileLines) {
    refuse(file.name, `${lines.toLocaleString('en')} lines`);
    return;
  }
  if (!(await replaceDocument(new DefinitionDocument(file.name || 'TolvarCode.txt', bytes)))) return;
  clearTimeout(analysisTimer);
  refreshView();
  await run(kModeAnalyse);
}

/**
 * Hands bytes to the browser as a download.
 * @param {BlobPart} content
 * @param {string} name
 */
function download(content, name) {
  const url = URL.createObjectURL(new Blob([content], { type: 'text/plain' }));
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 10000);
}

function save() {
  download(doc.toBytes(), doc.name);
  savedState = doc.snapshot();
  showHistory();
}
// The whole output, however much of it is drawn.
const saveOutput = () => download(listing.text, `${doc.name.replace(/\.txt$/i, '')}-output.txt`);

// The loads kept in this browser; a kept file opens as any file does.
const records = new RecordsView($('records-heading'), $('records-list'), $('records-notice'), {
  storage: () => window.localStorage,
  open: (record) => openFile(new File([/** @type {BlobPart} */ (record.bytes)], record.name)),
  announce,
});

// ---- Loading ------------------------------------------------------------------------

/**
 * Shows the state or the outcome of the last load, which stays until the
 * next load or until the user dismisses it, whatever the analysis does:
 * what happened, the file and the time, and the load's messages.
 * @param {string} summary
 * @param {string} file  the file and the time
 * @param {string} messages
 * @param {boolean} failed
 */
function showLoad(summary, file, messages, failed) {
  $('load-result').hidden = false;
  const line = $('load-summary');
  line.textContent = summary;
  line.classList.toggle('failed', failed);
  $('load-file').textContent = file;
  $('load-output').textContent = messages;
  showGuidance(null);
}

/**
 * What to do after the load, with its buttons.
 * @param {Guidance | null} guidance
 */
function showGuidance(guidance) {
  $('load-guidance').hidden = !guidance;
  $('load-guidance-text').replaceChildren(...(guidance ? guidance.text : []).map((text) => {
    const paragraph = document.createElement('p');
    paragraph.textContent = text;
    return paragraph;
  }));
  $('load-commands').textContent = guidance ? guidance.commands : '';
  $('load-copied').textContent = '';
  $('load-actions').replaceChildren(...(guidance ? guidance.actions : []).map((action) => {
    const button = document.createElement('button');
    button.type = 'button';
    button.textContent = action.label;
    button.dataset.action = action.kind;
    if (action.productId !== undefined) button.dataset.productId = String(action.productId);
    return button;
  }));
}

/**
 * The outcome of a load, shown and told to screen readers once.
 * @param {string} summary
 * @param {string} file
 * @param {string} messages
 * @param {boolean} failed
 * @param {Guidance | null} [guidance]
 */
function endLoad(summary, file, messages, failed, guidance = null) {
  showLoad(summary, file, messages, failed);
  showGuidance(guidance);
  announce(`${summary} ${file}.`);
}

/** A guidance button: copy the commands, set the model, or choose again. */
async function guidanceAction(/** @type {Event} */ event) {
  const button = /** @type {HTMLElement | null} */ (
    /** @type {HTMLElement} */ (event.target).closest('button[data-action]'));
  if (!button) return;
  if (button.dataset.action === 'choose-again') {
    // The button goes with the load's new state: the panel keeps the focus.
    $('load-result-heading').focus();
    load();
  } else if (button.dataset.action === 'set-model') {
    setModelOf(Number(button.dataset.productId));
    loadButton.focus();
  } else if (button.dataset.action === 'copy') {
    const copied = $('load-copied');
    try {
      await navigator.clipboard.writeText($('load-commands').textContent || '');
      copied.textContent = 'Copied.';
    } catch {
      copied.textContent = 'The browser did not let the page copy: select the commands above and copy them yourself.';
    }
    announce(copied.textContent);
  }
}

/** @param {boolean} on */
function setLoading(on) {
  loadButton.disabled = on;
  usageButton.disabled = on;
}

async function load() {
  if (loadButton.disabled) return;
  setLoading(true);
  const name = doc.name;
  const bytes = doc.toBytes();
  const started = Date.now();
  const file = `${name}, at ${new Date(started).toLocaleTimeString('en-GB')}`;
  // What the load looks the foot switch up by, and what the chooser gave.
  let vendorId = kVendorId;
  /** @type {number | null} */
  let productId = null;
  /** @type {ChosenDevice[] | null} */
  let chosen = null;
  /** @param {number | null} code @param {string} messages */
  const guidance = (code, messages) => loadGuidance({
    code, messages, chosen, vendorId, productId, linux: isLinux(navigator),
  });
  try {
    /** @type {unknown[] | undefined} */
    let devices;
    const hid = /** @type {any} */ (navigator).hid;
    let described = null;
    try {
      described = core.describe(bytes);
    } catch {
      // The load itself says what went wrong; the chooser asks for the default vendor.
    }
    if (described) productId = described.lookupProductId;
    // A file that sends nothing needs no foot switch: the load only says so.
    const sends = !described || described.sends;
    if (described && sends) vendorId = described.lookupVendorId;
    if (hid) {
      devices = [];
      if (sends) {
        // The chooser needs the click's user activation: ask first of all,
        // for the vendor the load will look for.
        showLoad('Loading: choose the foot switch…', file, '', false);
        try {
          devices = await hid.requestDevice({ filters: [{ vendorId }] });
        } catch {
          devices = [];
        }
        chosen = (devices || []).map((/** @type {any} */ device) => ({
          vendorId: Number(device.vendorId), productId: Number(device.productId),
          productName: typeof device.productName === 'string' ? device.productName : '',
        }));
        if (!devices || devices.length === 0) {
          endLoad('No foot switch was chosen, so nothing was loaded.', file, '', true, guidance(null, ''));
          return;
        }
      }
    }
    showLoad('Loading…', file, '', false);
    let messages = '';
    const outcome = await core.run(kModeLoad, name, bytes, {
      devices,
      onText: (text) => {
        // A load shows its messages as they come, before the pause.
        messages += text;
        $('load-output').textContent = messages;
      },
      onPause: (milliseconds) => {
        $('load-summary').textContent = milliseconds > 0 ? 'Loading: waiting for the foot switch…' : 'Loading…';
      },
    });
    endLoad(`Exit code ${outcome.code}: ${exitMeaning(outcome.code, kModeLoad)}`, file, outcome.text,
      outcome.code !== 0, guidance(outcome.code, outcome.text));
    if (outcome.code === 0 && chosen && chosen.length > 0) {
      // The foot switch that took it: of the ids the load looked for.
      const target = chosen.find((d) => d.vendorId === vendorId && d.productId === productId) || chosen[0];
      records.add({ ...target, name, bytes }, started);
    }
  } catch (error) {
    endLoad(`The load failed: ${failureText(error, name)}`, file, '', true);
  } finally {
    setLoading(false);
    const panel = $('load-result');
    panel.dataset.loads = String(Number(panel.dataset.loads || 0) + 1);
  }
}

// ---- Events ---------------------------------------------------------------------------

$('open').addEventListener('click', () => fileInput.click());
fileInput.addEventListener('change', () => {
  if (fileInput.files && fileInput.files.length > 0) openFile(fileInput.files[0]);
  fileInput.value = '';
});
$('save').addEventListener('click', save);
$('save-output').addEventListener('click', saveOutput);
$('analyse').addEventListener('click', () => {
  clearTimeout(analysisTimer);
  run(kModeAnalyse);
});
loadButton.addEventListener('click', load);
$('load-actions').addEventListener('click', guidanceAction);
$('records').addEventListener('click', (event) => records.click(event));
// Another tab of the page kept or forgot a load.
window.addEventListener('storage', (event) => {
  if (event.key === null || event.key.startsWith(kRecordPrefix)) records.refresh();
});
usageButton.addEventListener('click', () => run(kModeUsage));
$('load-dismiss').addEventListener('click', () => {
  $('load-result').hidden = true;
  loadButton.focus();
});
$('hidden-bytes-remove').addEventListener('click', () => {
  const before = editorSelection();
  doc.removeHiddenBytes();
  commit('Hidden bytes removed', { before });
  afterDocumentChange();
  announce('The bytes the editor could not show were removed.');
  editor.focus();
});

// What the editor's own edits are called in the history, by input type.
/** @param {string} inputType */
function typingChange(inputType) {
  if (inputType === 'insertLineBreak' || inputType === 'insertParagraph') {
    return { label: 'Typing', typing: /** @type {const} */ ('insert'), lineEnd: true };
  }
  if (inputType === 'insertText' || inputType === 'insertCompositionText') {
    return { label: 'Typing', typing: /** @type {const} */ ('insert') };
  }
  if (/^delete(Content|Word|SoftLine|HardLine)/.test(inputType)) {
    return { label: 'Deletion', typing: /** @type {const} */ ('delete') };
  }
  if (inputType === 'insertFromPaste') return { label: 'Paste' };
  if (inputType === 'deleteByCut') return { label: 'Cut' };
  if (inputType === 'insertFromDrop' || inputType === 'deleteByDrag') return { label: 'Drag and drop' };
  return { label: 'Edit in the text' };
}

let inputBefore = editorSelection();
editor.addEventListener('beforeinput', (event) => {
  // The browser's own undo would undo only the typing it saw: the page's
  // history undoes everything. From the editor's context menu it comes
  // here; from keys elsewhere (in a dialog, say) it is only stopped.
  if (event.inputType === 'historyUndo' || event.inputType === 'historyRedo') {
    event.preventDefault();
    if (document.activeElement === editor) undoOrRedo(event.inputType === 'historyUndo');
    return;
  }
  inputBefore = editorSelection();
});
editor.addEventListener('input', (event) => {
  const type = /** @type {InputEvent} */ (event).inputType;
  if (type === 'historyUndo' || type === 'historyRedo') {
    // The browser's own undo ran without a beforeinput (document.execCommand):
    // its text goes, and the page's undo runs in its place.
    editor.value = doc.text();
    if (document.activeElement === editor) undoOrRedo(type === 'historyUndo');
    return;
  }
  const change = typingChange(type);
  if (!doc.applyText(editor.value)) return;
  commit(change.label, { before: inputBefore, ...change });
  updateEditorGutter();
  showHiddenBytes();
  followText();
});

// A new output has no hit of the last search.
function clearFind() {
  listing.clearFound();
  $('find-status').textContent = '';
}

/**
 * The letter of a shortcut: by the character on layouts that type Latin
 * letters, by the key's position on others.
 * @param {KeyboardEvent} event
 */
function shortcutLetter(event) {
  if (/^[a-z]$/i.test(event.key)) return event.key.toLowerCase();
  return event.code.startsWith('Key') ? event.code.slice(3).toLowerCase() : '';
}

// Text fields other than the editor keep their own undo.
/** @param {EventTarget | null} target */
function hasOwnUndo(target) {
  if (target instanceof HTMLTextAreaElement) return target !== editor;
  if (target instanceof HTMLInputElement) {
    return !['button', 'checkbox', 'color', 'file', 'radio', 'range', 'reset', 'submit'].includes(target.type);
  }
  return target instanceof HTMLElement && target.isContentEditable;
}

// Ctrl+Z undoes, Ctrl+Shift+Z and Ctrl+Y redo (Cmd on macOS), in the
// editor and anywhere on the page but in other text fields, and not while
// a dialog is open. The recorder takes its keys before they come here.
window.addEventListener('keydown', (event) => {
  if (event.defaultPrevented || event.altKey || !(event.ctrlKey || event.metaKey)) return;
  const letter = shortcutLetter(event);
  const undo = letter === 'z' && !event.shiftKey;
  const redo = (letter === 'z' && event.shiftKey) || (letter === 'y' && !event.shiftKey);
  if ((!undo && !redo) || hasOwnUndo(event.target)) return;
  event.preventDefault();
  if (!document.querySelector('dialog[open]')) undoOrRedo(undo);
});
undoButton.addEventListener('click', () => undoOrRedo(true));
redoButton.addEventListener('click', () => undoOrRedo(false));

/** @param {boolean} backwards */
function find(backwards) {
  const query = /** @type {HTMLInputElement} */ ($('find')).value;
  const found = listing.find(query, backwards);
  $('find-status').textContent = found
    ? `${found.index} of ${found.total}: output line ${found.line + 1}` +
      (found.fileLine > 0 ? `, from line ${found.fileLine} of the file` : '')
    : query === '' ? '' : 'Not found.';
}
$('find-next').addEventListener('click', () => find(false));
$('find-previous').addEventListener('click', () => find(true));
$('find').addEventListener('keydown', (event) => {
  if (event.key === 'Enter') {
    event.preventDefault();
    find(event.shiftKey);
  }
});
$('find').addEventListener('input', clearFind);

for (const type of ['dragenter', 'dragover']) {
  dropZone.addEventListener(type, (event) => {
    event.preventDefault();
    dropZone.classList.add('dropping');
  });
}
dropZone.addEventListener('dragleave', () => dropZone.classList.remove('dropping'));
dropZone.addEventListener('drop', (event) => {
  event.preventDefault();
  dropZone.classList.remove('dropping');
  const files = event.dataTransfer ? event.dataTransfer.files : null;
  if (files && files.length > 0) openFile(files[0]);
});
// A file dropped beside the editor must not replace the page.
window.addEventListener('dragover', (event) => event.preventDefault());
window.addEventListener('drop', (event) => event.preventDefault());

// ---- Start ---------------------------------------------------------------------------------

$('no-webhid').hidden = !!(/** @type {any} */ (navigator).hid);
showDocument(doc);
records.refresh();
setLoading(true);
readLayout().then((map) => {
  layout = map;
  if (description) pedals.render(description);
});
core.ready().then(() => {
  setLoading(false);
  refreshView();
  return run(kModeAnalyse);
}, (error) => {
  setStatus(`The program could not start: ${error}`, true);
});
