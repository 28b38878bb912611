// What each foot switch was given: a foot switch cannot be read back, so
// after each load that ends with LOAD END the page keeps a record of it in
// the browser's storage on this computer (its name and ids, the time, the
// file's name and exact bytes). Pure: the Storage is handed in, and every
// failure of it is an answer, never an exception. Every page opened from
// disk shares the origin file://, so the keys share one prefix.

export const kRecordPrefix = 'fsprog:load:';
export const kRecordVersion = 1;
/** The most loads kept; an older one goes when a newer one comes. */
export const kMaxRecords = 20;
/** The file bytes kept over all records. */
export const kMaxStoredBytes = 1024 * 1024;
/** A larger file is kept by name and size only, without its bytes. */
export const kMaxKeptFileBytes = 256 * 1024;

/**
 * One load into a foot switch.
 * @typedef {object} LoadRecord
 * @property {string} id  the storage key after the prefix
 * @property {number} time  milliseconds since 1970, when the load started
 * @property {string} productName  as WebHID reports it; '' when it gives none
 * @property {number} vendorId
 * @property {number} productId
 * @property {string} name  the file's name
 * @property {number} size  the file's size in bytes
 * @property {Uint8Array | null} bytes  the file's bytes; null when it was too large to keep
 */

/**
 * Why the storage cannot be used: 'full' (QuotaExceededError), 'disabled'
 * (SecurityError: turned off for pages, or for pages from disk), or
 * 'unavailable' (anything else); '' when it works.
 * @typedef {'' | 'full' | 'disabled' | 'unavailable'} StorageProblem
 */

/**
 * @typedef {object} Reading
 * @property {LoadRecord[]} records  newest first
 * @property {string[]} unreadable  ids of records that cannot be trusted
 * @property {StorageProblem} problem
 */

/** @param {unknown} error @returns {StorageProblem} */
export function storageProblem(error) {
  const name = error && typeof error === 'object' && 'name' in error ? error.name : '';
  if (name === 'QuotaExceededError' || name === 'NS_ERROR_DOM_QUOTA_REACHED') return 'full';
  if (name === 'SecurityError') return 'disabled';
  return 'unavailable';
}

/**
 * The page's storage, or why there is none: reaching localStorage itself
 * throws where the browser turns it off.
 * @param {() => Storage} get
 * @returns {{storage: Storage | null, problem: StorageProblem}}
 */
export function openStorage(get) {
  try {
    const storage = get();
    if (!storage) return { storage: null, problem: 'unavailable' };
    return { storage, problem: '' };
  } catch (error) {
    return { storage: null, problem: storageProblem(error) };
  }
}

/** @param {Uint8Array} bytes */
export function encodeBytes(bytes) {
  let binary = '';
  for (let at = 0; at < bytes.length; at += 0x8000) {
    binary += String.fromCharCode(...bytes.subarray(at, at + 0x8000));
  }
  return btoa(binary);
}

/**
 * The bytes of strict base64, or null for anything else (atob alone lets
 * blanks and a missing padding pass).
 * @param {string} text
 */
export function decodeBytes(text) {
  if (text.length % 4 !== 0 || !/^[A-Za-z0-9+/]*={0,2}$/.test(text)) return null;
  let binary;
  try {
    binary = atob(text);
  } catch {
    return null;
  }
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

/** @param {unknown} value */
const isId = (value) => Number.isInteger(value) && /** @type {number} */ (value) >= 0 &&
  /** @type {number} */ (value) <= 0xffff;

/**
 * A stored record as the page can trust it, or null: bad JSON, another
 * shape, a version this page does not know, bytes that are not base64 or
 * not of the size it says.
 * @param {string} id
 * @param {string | null} text
 * @returns {LoadRecord | null}
 */
export function parseRecord(id, text) {
  if (text === null) return null;
  let value;
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
  if (!value || typeof value !== 'object' || Array.isArray(value) || value.v !== kRecordVersion) return null;
  const { time, productName, vendorId, productId, name, size, bytes } = value;
  if (!Number.isFinite(time) || time < 0 || typeof productName !== 'string' || !isId(vendorId) ||
      !isId(productId) || typeof name !== 'string' || !Number.isInteger(size) || size < 0) {
    return null;
  }
  let decoded = null;
  if (bytes !== null) {
    if (typeof bytes !== 'string') return null;
    decoded = decodeBytes(bytes);
    if (!decoded || decoded.length !== size) return null;
  } else if (size <= kMaxKeptFileBytes) {
    return null;
  }
  return { id, time, productName, vendorId, productId, name, size, bytes: decoded };
}

/**
 * The kept loads, newest first, and those that cannot be trusted.
 * @param {Storage} storage
 * @returns {Reading}
 */
export function readRecords(storage) {
  /** @type {LoadRecord[]} */
  const records = [];
  /** @type {string[]} */
  const unreadable = [];
  try {
    /** @type {string[]} */
    const keys = [];
    for (let i = 0; i < storage.length; ++i) {
      const key = storage.key(i);
      if (key !== null && key.startsWith(kRecordPrefix)) keys.push(key);
    }
    for (const key of keys) {
      const id = key.slice(kRecordPrefix.length);
      const record = parseRecord(id, storage.getItem(key));
      if (record) {
        records.push(record);
      } else {
        unreadable.push(id);
      }
    }
  } catch (error) {
    return { records: [], unreadable: [], problem: storageProblem(error) };
  }
  records.sort((a, b) => b.time - a.time || (a.id < b.id ? 1 : a.id > b.id ? -1 : 0));
  return { records, unreadable, problem: '' };
}

/**
 * Keeps a load, and forgets the oldest loads beyond kMaxRecords or beyond
 * kMaxStoredBytes of file bytes. A file larger than kMaxKeptFileBytes is
 * kept without its bytes. Never throws: a full or disabled storage is the
 * answer's problem, and nothing is forgotten for a load that was not kept.
 * @param {Storage} storage
 * @param {{productName: string, vendorId: number, productId: number, name: string,
 *          bytes: Uint8Array}} load
 * @param {number} now  milliseconds since 1970
 * @returns {{record: LoadRecord | null, problem: StorageProblem}}
 */
export function addRecord(storage, load, now) {
  const reading = readRecords(storage);
  if (reading.problem) return { record: null, problem: reading.problem };
  const kept = load.bytes.length <= kMaxKeptFileBytes;
  let id = String(now);
  const taken = new Set([...reading.records.map((r) => r.id), ...reading.unreadable]);
  for (let n = 1; taken.has(id); ++n) id = `${now}-${n}`;
  /** @type {LoadRecord} */
  const record = {
    id, time: now, productName: load.productName, vendorId: load.vendorId, productId: load.productId,
    name: load.name, size: load.bytes.length, bytes: kept ? load.bytes : null,
  };
  // The newest loads that fit beside the new one stay; from the first
  // that does not fit on, the older ones go.
  let bytes = kept ? load.bytes.length : 0;
  let stay = 0;
  for (const old of reading.records) {
    const size = old.bytes ? old.bytes.length : 0;
    if (stay + 1 >= kMaxRecords || bytes + size > kMaxStoredBytes) break;
    bytes += size;
    ++stay;
  }
  const older = reading.records.slice(stay).map((old) => old.id);
  const text = JSON.stringify({
    v: kRecordVersion, time: now, productName: record.productName, vendorId: record.vendorId,
    productId: record.productId, name: record.name, size: record.size,
    bytes: record.bytes ? encodeBytes(record.bytes) : null,
  });
  try {
    try {
      storage.setItem(kRecordPrefix + id, text);
    } catch (error) {
      // Full: the loads that go anyway may make room.
      if (storageProblem(error) !== 'full' || older.length === 0) throw error;
      for (const old of older.splice(0)) storage.removeItem(kRecordPrefix + old);
      storage.setItem(kRecordPrefix + id, text);
    }
    for (const old of older) storage.removeItem(kRecordPrefix + old);
  } catch (error) {
    return { record: null, problem: storageProblem(error) };
  }
  return { record, problem: '' };
}

/**
 * Forgets the records with these ids.
 * @param {Storage} storage
 * @param {string[]} ids
 * @returns {StorageProblem}
 */
export function forget(storage, ids) {
  try {
    for (const id of ids) storage.removeItem(kRecordPrefix + id);
  } catch (error) {
    return storageProblem(error);
  }
  return '';
}

// ---- In words -----------------------------------------------------------------

const kMonths = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];
/** @param {number} n */
const two = (n) => String(n).padStart(2, '0');
/** @param {number} id */
export const hexId = (id) => id.toString(16).toUpperCase().padStart(4, '0');

/**
 * The record in one line: "Foot switch 2C7E:3102 (Korvane FS3), loaded 13
 * Dec 2026 10:42 from pedals.txt", in local time.
 * @param {LoadRecord} record
 */
export function recordTitle(record) {
  const when = new Date(record.time);
  const name = record.productName ? ` (${record.productName})` : '';
  return `Foot switch ${hexId(record.vendorId)}:${hexId(record.productId)}${name}, loaded ` +
    `${when.getDate()} ${kMonths[when.getMonth()]} ${when.getFullYear()} ` +
    `${two(when.getHours())}:${two(when.getMinutes())} from ${record.name}`;
}

/**
 * The words that tell one record's buttons from another's: "pedals.txt,
 * 13 Dec 10:42:05".
 * @param {LoadRecord} record
 */
export function recordTag(record) {
  const when = new Date(record.time);
  return `${record.name}, ${when.getDate()} ${kMonths[when.getMonth()]} ` +
    `${two(when.getHours())}:${two(when.getMinutes())}:${two(when.getSeconds())}`;
}

/**
 * What the storage's problem means for the records, in words.
 * @param {StorageProblem} problem
 * @param {'read' | 'add' | 'forget'} when
 */
export function problemText(problem, when) {
  const what = when === 'add' ? 'The last load was not kept: '
    : when === 'forget' ? 'The load could not be forgotten: ' : 'Loads are not kept: ';
  switch (problem) {
    case 'full':
      return `${what}this browser's storage is full. Forget older loads here to make room. ` +
        'Loading works all the same.';
    case 'disabled':
      return `${what}this browser does not let the page use its storage (it is turned off in the ` +
        'browser\'s settings, for all pages or for pages opened from disk). Loading works all the same.';
    case 'unavailable':
      return `${what}this browser's storage cannot be used. Loading works all the same.`;
    default:
      return '';
  }
}
