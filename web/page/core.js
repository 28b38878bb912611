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
 * One line that is not blank, as the program reads it.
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
 * @property {number} macroStep
 * @property {number} commentAt  byte offset of the comment's ";", or -1
 * @property {boolean} [endsMacro]  the analysis ends the macro here ("End of MACRO")
 * @property {boolean} [afterEnd]  a macro step after its macro's end: not played
 */

/**
 * A whole file's description.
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

// The layout of fsprog_describe's answer (web/main_web.cpp).
const kDescriptionVersion = 1;
const kHeaderFields = 11;
const kLineFields = 10;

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
      const code = /** @type {number} */ (await module.ccall('fsprog_run', 'number',
        ['string', 'number', 'number', 'number'], [name, pointer, bytes.length, mode],
        { async: true }));
      pieces.push(decoder.decode());
      return { code, text: pieces.join(''), marks: joinMarks(markPieces) };
    } catch (error) {
      // The module aborted (or was left in a state nobody can trust): the
      // next run starts a new one.
      this.module = null;
      pointer = 0;
      if (error instanceof CoreError) throw error;
      throw asCoreError(error, module);
    } finally {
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
      const answer = module._fsprog_describe(pointer, bytes.length) >> 2;
      // The heap may have grown: read it through the current view.
      const heap = module.HEAP32;
      if (heap[answer] !== kDescriptionVersion) throw new Error('unknown description layout');
      const count = heap[answer + 1];
      const words = heap.subarray(answer, answer + kHeaderFields + count * kLineFields);
      /** @type {LineInfo[]} */
      const lines = new Array(count);
      for (let i = 0, at = kHeaderFields; i < count; ++i, at += kLineFields) {
        const flags = words[at + 7];
        lines[i] = {
          line: words[at], kind: words[at + 1], problem: words[at + 2], value: words[at + 3],
          switchNumber: words[at + 4], mode: words[at + 5], combination: words[at + 6],
          mouseWord: (flags & 1) !== 0, refused: (flags & 2) !== 0, repeated: (flags & 4) !== 0,
          overLong: (flags & 8) !== 0, noMacros: (flags & 16) !== 0, macroStep: words[at + 8], commentAt: words[at + 9],
        };
      }
      return {
        lines, whole: words[2] === 1, productId: words[3], vendorId: words[4],
        saveSettings: words[5] !== 0, defaultTable: words[6] !== 0, keysDefined: words[7] !== 0,
        lookupVendorId: words[8], lookupProductId: words[9], sends: words[10] === 1,
      };
    } catch (error) {
      if (error instanceof CoreError) throw error;
      // The module aborted: the next run starts a new one.
      this.module = null;
      pointer = 0;
      throw asCoreError(error, module);
    } finally {
      if (pointer !== 0) module._free(pointer);
    }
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
