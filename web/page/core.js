// The fsprog module compiled to WebAssembly, as the page uses it: runs of
// the program (analysis, load, usage screen) one at a time, and the
// description of what each line of a file means. A run that fails inside
// the module ends with a CoreError, never silently, and the next run gets
// a new module.

/**
 * What the module's factory (createFsprog) gives: the parts the page uses.
 * @typedef {object} FsprogModule
 * @property {Uint8Array} HEAPU8
 * @property {Int32Array} HEAP32
 * @property {(size: number) => number} _malloc
 * @property {(pointer: number) => void} _free
 * @property {(bytes: number, size: number) => number} _fsprog_describe
 * @property {() => number} _fsprog_description_layout
 * @property {(name: string, returnType: string, argTypes: string[], args: unknown[],
 *             options?: {async?: boolean}) => unknown} ccall
 * @property {((bytes: Uint8Array) => void) | null} [onOutput]
 * @property {((pairs: Int32Array) => void) | null} [onOutputLines]
 * @property {((milliseconds: number) => void) | null} [onHidPause]
 * @property {unknown[] | null} [hidDevicesForRun]
 * @property {boolean} [outOfMemory]  set by the module before it aborts for want of memory
 */

/** @typedef {() => Promise<FsprogModule>} ModuleFactory */

export const kModeAnalyse = 0;
export const kModeLoad = 1;
export const kModeUsage = 2;

/**
 * The largest file the page takes, in bytes and in lines; larger ones are for
 * the command line. Beyond these the editor, not the program, would keep
 * the page busy for seconds at every keystroke.
 */
export const kMaxFileBytes = 4 * 1024 * 1024;
export const kMaxFileLines = 200000;

/** The characters of a line that the program reads; the rest is ignored. */
export const kMaxLineLength = 255;

/** Line kinds, as the module numbers them (driver/describe.h: LineKind). */
export const LineKind = Object.freeze({
  Blank: 0, Pid: 1, Vid: 2, Key: 3, NoSave: 4, DefaultTable: 5, Ignored: 6,
});
/** Why a line does nothing (LineProblem). */
export const LineProblem = Object.freeze({
  None: 0, NoKeyword: 1, NoEquals: 2, OutOfRange: 3, NoMode: 4, NoCode: 5, SpoiledByKeyword: 6,
});
/** Key modes (SwitchMode). */
export const Mode = Object.freeze({ KeyState: 1, FrontEdge: 2, RearEdge: 3, Macro: 4 });

/**
 * One line that is not blank, as the program reads it. Its fields are the
 * module's names (fsprog_description_layout): a test holds this list to them.
 * @typedef {object} LineInfo
 * @property {number} line  1-based line number
 * @property {number} kind  LineKind
 * @property {number} problem  LineProblem
 * @property {number} value  PID or VID: the id; key: the whole CODE value
 * @property {number} switchNumber
 * @property {number} mode  Mode
 * @property {number} combination  modifier bits
 * @property {boolean} mouseWord
 * @property {boolean} refused  the analysis refuses this macro step
 * @property {boolean} repeated  the line repeats an earlier definition
 * @property {boolean} overLong  the line is longer than 255 characters
 * @property {boolean} noMacros  a macro step for a model that takes no macros
 * @property {boolean} endsMacro  the analysis says "End of MACRO. Ignore after this." here:
 *   code 0 while the switch's macro steps are counted, in any mode (a Key State line with
 *   code 0 right after FS1's macro steps ends FS1's macro too)
 * @property {boolean} afterEnd  a macro step after its macro's end (a line with endsMacro of
 *   the same switch, no other switch named between): the foot switch does not play it, though
 *   the analysis still counts it as the next step
 * @property {number} macroStep  a macro step's number as the analysis counts it (from 1; it
 *   restarts when a key line names another switch); 0 for other lines
 * @property {number} commentAt  byte offset of the comment's ";", or -1
 * @property {boolean} [endsMacro]  the analysis ends the macro here ("End of MACRO")
 * @property {boolean} [afterEnd]  a macro step after its macro's end: not played
 */

/**
 * A whole file's description. Its fields but lines are the module's names
 * for the header, as LineInfo's are.
 * @typedef {object} Description
 * @property {LineInfo[]} lines
 * @property {boolean} whole  the file was read to its end
 * @property {number} productId  after the last line
 * @property {number} vendorId
 * @property {boolean} saveSettings
 * @property {boolean} defaultTable
 * @property {boolean} keysDefined
 * @property {number} lookupVendorId  the ids a load looks the device up by
 * @property {number} lookupProductId
 * @property {boolean} sends  a load sends anything: a PID record or a key record
 * @property {number} [revision]  the document revision it was made from (set by the page)
 */

/**
 * How the module lays out its description: the names of the header's words
 * and flags and of each line's, in their order (fsprog_description_layout,
 * web/main_web.cpp, the layout's one definition).
 * @typedef {object} DescriptionLayout
 * @property {number} version
 * @property {string[]} header
 * @property {string[]} headerFlags
 * @property {string[]} line
 * @property {string[]} lineFlags
 */

// The names this script gives the description's fields, which must be the
// module's names, no more and no fewer; their positions and bits come from
// the module. "version", "lineCount" and "flags" shape the answer.
const kHeaderWords = ['version', 'lineCount', 'productId', 'vendorId', 'lookupVendorId',
  'lookupProductId', 'flags'];
const kHeaderFlags = ['whole', 'saveSettings', 'defaultTable', 'keysDefined', 'sends'];
const kLineWords = ['line', 'kind', 'problem', 'value', 'switchNumber', 'mode', 'combination',
  'flags', 'macroStep', 'commentAt'];
const kLineFlags = ['mouseWord', 'refused', 'repeated', 'overLong', 'noMacros', 'endsMacro',
  'afterEnd'];

/**
 * A layout made ready for reading: the position of each word and the bit
 * of each flag, by name.
 * @typedef {object} LayoutReader
 * @property {number} version
 * @property {number} headerSize
 * @property {number} lineSize
 * @property {Record<string, number>} header
 * @property {Record<string, number>} headerFlags
 * @property {Record<string, number>} line
 * @property {Record<string, number>} lineFlags
 */

/**
 * The module's description layout, ready for reading.
 * @param {DescriptionLayout} layout
 * @returns {LayoutReader}
 * @throws {Error} when the module names other fields than this script reads
 */
function layoutReader(layout) {
  /**
   * @param {string[]} names  the module's, in their order
   * @param {string[]} known  this script's
   * @param {(at: number) => number} value
   */
  const byName = (names, known, value) => {
    const missing = known.filter((name) => !names.includes(name));
    const unknown = names.filter((name) => !known.includes(name));
    if (missing.length > 0 || unknown.length > 0 || new Set(names).size !== names.length) {
      throw new Error(`the module's description does not name the fields this page reads ` +
        `(missing: ${missing.join(', ') || 'none'}; unknown: ${unknown.join(', ') || 'none'})`);
    }
    return Object.fromEntries(names.map((name, at) => [name, value(at)]));
  };
  const position = (/** @type {number} */ at) => at;
  const bit = (/** @type {number} */ at) => 2 ** at;
  return {
    version: layout.version,
    headerSize: layout.header.length,
    lineSize: layout.line.length,
    header: byName(layout.header, kHeaderWords, position),
    headerFlags: byName(layout.headerFlags, kHeaderFlags, bit),
    line: byName(layout.line, kLineWords, position),
    lineFlags: byName(layout.lineFlags, kLineFlags, bit),
  };
}

/**
 * Reads a description in the module's heap by its layout.
 * @param {Int32Array} heap
 * @param {number} answer  the index of its first word
 * @param {LayoutReader} layout
 * @returns {Description}
 */
function readDescription(heap, answer, layout) {
  const h = layout.header;
  if (heap[answer + h.version] !== layout.version) {
    throw new Error('the description does not have the layout the module names');
  }
  const count = heap[answer + h.lineCount];
  const words = heap.subarray(answer, answer + layout.headerSize + count * layout.lineSize);
  // The positions and bits in locals: the loop runs for every line of files
  // of up to 200,000 lines, at every edit.
  const { line, kind, problem, value, switchNumber, mode, combination, flags, macroStep,
    commentAt } = layout.line;
  const { mouseWord, refused, repeated, overLong, noMacros, endsMacro, afterEnd } =
    layout.lineFlags;
  /** @type {LineInfo[]} */
  const lines = new Array(count);
  for (let i = 0, at = layout.headerSize; i < count; ++i, at += layout.lineSize) {
    const bits = words[at + flags];
    lines[i] = {
      line: words[at + line], kind: words[at + kind], problem: words[at + problem],
      value: words[at + value], switchNumber: words[at + switchNumber], mode: words[at + mode],
      combination: words[at + combination],
      mouseWord: (bits & mouseWord) !== 0, refused: (bits & refused) !== 0,
      repeated: (bits & repeated) !== 0, overLong: (bits & overLong) !== 0,
      noMacros: (bits & noMacros) !== 0, endsMacro: (bits & endsMacro) !== 0,
      afterEnd: (bits & afterEnd) !== 0,
      macroStep: words[at + macroStep], commentAt: words[at + commentAt],
    };
  }
  const f = layout.headerFlags;
  const headerBits = words[h.flags];
  return {
    lines, productId: words[h.productId], vendorId: words[h.vendorId],
    lookupVendorId: words[h.lookupVendorId], lookupProductId: words[h.lookupProductId],
    whole: (headerBits & f.whole) !== 0, saveSettings: (headerBits & f.saveSettings) !== 0,
    defaultTable: (headerBits & f.defaultTable) !== 0, keysDefined: (headerBits & f.keysDefined) !== 0,
    sends: (headerBits & f.sends) !== 0,
  };
}

/** @type {WeakMap<FsprogModule, LayoutReader>} */
const layouts = new WeakMap();

/**
 * The layout of `module`'s description, read once.
 * @param {FsprogModule} module
 */
function layoutOf(module) {
  let reader = layouts.get(module);
  if (!reader) {
    const text = module._fsprog_description_layout();
    const end = module.HEAPU8.indexOf(0, text);
    reader = layoutReader(JSON.parse(new TextDecoder().decode(module.HEAPU8.subarray(text, end))));
    layouts.set(module, reader);
  }
  return reader;
}

/** A run that could not end normally inside the module. */
export class CoreError extends Error {
  /**
   * @param {'too-large' | 'out-of-memory' | 'internal'} kind
   * @param {string} message
   */
  constructor(kind, message) {
    super(message);
    this.kind = kind;
  }
}

/**
 * The output of one run, in the pieces it came in.
 * @typedef {object} RunResult
 * @property {number} code  the exit code
 * @property {string} text
 * @property {Int32Array} marks  pairs: output offset, line of the file (0: none)
 */

/**
 * @typedef {object} RunOptions
 * @property {(text: string) => void} [onText]  each piece of text as it comes
 * @property {(milliseconds: number) => void} [onPause]  before and after the settling pause
 * @property {unknown[]} [devices]  a load: the only devices it may use
 */

export class Core {
  /** @param {ModuleFactory} createModule */
  constructor(createModule) {
    this.createModule = createModule;
    /** @type {FsprogModule | null} */
    this.module = null;
    /** @type {Promise<FsprogModule> | null} */
    this.starting = null;
    // One run at a time: a run suspended in a WebHID call must end before
    // the next one starts.
    /** @type {Promise<unknown>} */
    this.queue = Promise.resolve();
    /**
     * The run inside a module, and how to end it should the module abort
     * under it (its own wake-up then never comes).
     * @type {{ module: FsprogModule, end: (error: CoreError) => void } | null}
     */
    this.waiting = null;
  }

  /** The module, created anew after a failure. */
  async ready() {
    if (this.module) return this.module;
    if (!this.starting) {
      this.starting = this.createModule().then((module) => {
        this.module = module;
        return module;
      }).finally(() => {
        this.starting = null;
      });
    }
    return this.starting;
  }

  /**
   * Runs fsprog once, after the runs before it.
   * @param {number} mode  kModeAnalyse, kModeLoad or kModeUsage
   * @param {string} name
   * @param {Uint8Array} bytes
   * @param {RunOptions} [options]
   * @returns {Promise<RunResult>}
   */
  run(mode, name, bytes, options = {}) {
    const task = this.queue.then(() => this.runNow(mode, name, bytes, options));
    this.queue = task.catch(() => {});
    return task;
  }

  /**
   * @param {number} mode
   * @param {string} name
   * @param {Uint8Array} bytes
   * @param {RunOptions} options
   * @returns {Promise<RunResult>}
   */
  async runNow(mode, name, bytes, options) {
    if (bytes.length > kMaxFileBytes) {
      throw tooLarge(bytes.length);
    }
    const module = await this.ready();
    /** @type {string[]} */
    const pieces = [];
    /** @type {Int32Array[]} */
    const markPieces = [];
    const decoder = new TextDecoder('utf-8');
    module.onOutput = (chunk) => {
      const text = decoder.decode(chunk, { stream: true });
      pieces.push(text);
      if (options.onText) options.onText(text);
    };
    module.onOutputLines = (pairs) => { markPieces.push(pairs); };
    module.onHidPause = options.onPause || null;
    module.hidDevicesForRun = options.devices || null;
    let pointer = 0;
    try {
      pointer = module._malloc(Math.max(bytes.length, 1));
      if (pointer === 0) {
        throw new CoreError('out-of-memory', `${name} does not fit into the page's memory`);
      }
      module.HEAPU8.set(bytes, pointer);
      /** @type {Promise<never>} */
      const aborted = new Promise((_, reject) => {
        this.waiting = { module, end: reject };
      });
      const code = /** @type {number} */ (await Promise.race([module.ccall('fsprog_run', 'number',
        ['string', 'number', 'number', 'number'], [name, pointer, bytes.length, mode],
        { async: true }), aborted]));
      pieces.push(decoder.decode());
      return { code, text: pieces.join(''), marks: joinMarks(markPieces) };
    } catch (error) {
      // The module aborted (or was left in a state nobody can trust): the
      // next run starts a new one. A device the run opened stays open
      // otherwise.
      this.module = null;
      pointer = 0;
      closeDevices(options.devices);
      if (error instanceof CoreError) throw error;
      throw asCoreError(error, module);
    } finally {
      this.waiting = null;
      if (pointer !== 0) module._free(pointer);
      module.onOutput = module.onOutputLines = module.onHidPause = null;
      module.hidDevicesForRun = null;
    }
  }

  /**
   * What each line of `bytes` means. Needs a started module: null before,
   * and after a failure until the next run has started a new one. It never
   * waits, so it may be called during a load.
   * @param {Uint8Array} bytes
   * @returns {Description | null}
   * @throws {CoreError} when the module cannot describe the file
   */
  describe(bytes) {
    const module = this.module;
    if (!module) return null;
    if (bytes.length > kMaxFileBytes) {
      throw tooLarge(bytes.length);
    }
    let pointer = 0;
    try {
      pointer = module._malloc(Math.max(bytes.length, 1));
      if (pointer === 0) throw new CoreError('out-of-memory', 'the file does not fit into the page\'s memory');
      module.HEAPU8.set(bytes, pointer);
      const layout = layoutOf(module);
      const answer = module._fsprog_describe(pointer, bytes.length) >> 2;
      // The heap may have grown: read it through the current view.
      return readDescription(module.HEAP32, answer, layout);
    } catch (error) {
      if (error instanceof CoreError) throw error;
      // The module aborted: the next run starts a new one, and a run that
      // waits in it (a load in its pause) never wakes up: it ends now.
      this.module = null;
      pointer = 0;
      const failure = asCoreError(error, module);
      if (this.waiting && this.waiting.module === module) this.waiting.end(failure);
      throw failure;
    } finally {
      if (pointer !== 0) module._free(pointer);
    }
  }
}

/**
 * Closes the open ones of a failed run's devices, whatever happens.
 * @param {unknown[] | undefined} devices  WebHID devices
 */
function closeDevices(devices) {
  for (const device of /** @type {{ opened?: boolean, close?: () => Promise<void> }[]} */ (devices || [])) {
    if (device && device.opened && device.close) device.close().catch(() => {});
  }
}

/** @param {number} size  bytes of a file beyond kMaxFileBytes */
function tooLarge(size) {
  return new CoreError('too-large', `it has ${size.toLocaleString('en')} bytes, and the page ` +
    `takes files of up to ${kMaxFileBytes / (1024 * 1024)} MiB`);
}

/**
 * What the module threw, as a CoreError: out of memory when the module
 * said so before it aborted.
 * @param {unknown} error
 * @param {FsprogModule} module
 */
function asCoreError(error, module) {
  const message = String(error && /** @type {Error} */ (error).message || error);
  return new CoreError(module.outOfMemory ? 'out-of-memory' : 'internal', message);
}

/** @param {Int32Array[]} pieces */
function joinMarks(pieces) {
  let size = 0;
  for (const piece of pieces) size += piece.length;
  const marks = new Int32Array(size);
  let at = 0;
  for (const piece of pieces) {
    marks.set(piece, at);
    at += piece.length;
  }
  return marks;
}
