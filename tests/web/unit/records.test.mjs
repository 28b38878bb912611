// The loads the page keeps in the browser's storage: exact bytes, newest
// first, the bounds on count and size, storage that is full or turned off,
// and stored records that cannot be trusted.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  addRecord, forget, kMaxKeptFileBytes, kMaxRecords, kRecordPrefix, openStorage, problemText,
  readRecords, recordTag, recordTitle,
} from '../../../web/page/records.js';

// A Storage with a capacity in characters (keys and values, as browsers
// count it) that throws as a browser does; `failing` names methods that
// throw the given error.
class FakeStorage {
  constructor({ capacity = Infinity, failing = {}, error = null } = {}) {
    this.map = new Map();
    this.capacity = capacity;
    this.failing = failing;
    this.error = error;
  }
  check(method) {
    if (this.failing[method]) throw this.error;
  }
  get length() {
    this.check('length');
    return this.map.size;
  }
  key(i) {
    this.check('key');
    return [...this.map.keys()][i] ?? null;
  }
  getItem(key) {
    this.check('getItem');
    return this.map.has(key) ? this.map.get(key) : null;
  }
  setItem(key, value) {
    this.check('setItem');
    let used = key.length + value.length;
    for (const [k, v] of this.map) if (k !== key) used += k.length + v.length;
    if (used > this.capacity) throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
    this.map.set(key, String(value));
  }
  removeItem(key) {
    this.check('removeItem');
    this.map.delete(key);
  }
}

const kDevice = { productName: 'Korvane FS3', vendorId: 0x2c7e, productId: 0x3102 };
const kTime = new Date(2026, 11, 13, 10, 42, 5).getTime();
const bytesOf = (text) => new TextEncoder().encode(text);
const load = (name, bytes) => ({ ...kDevice, name, bytes });

test('a kept load reads back with its exact bytes, ids, name and time', () => {
  const storage = new FakeStorage();
  // A byte-order mark, CRLF, a NUL, bytes that are not UTF-8, and every other byte value.
  const bytes = new Uint8Array([0xef, 0xbb, 0xbf, ...bytesOf('PID=3102\r\nFS1 KEY STATE CODE=04\r\n'),
    0x00, 0xff, 0x80, 0xc3, ...Array.from({ length: 256 }, (_, i) => i)]);
  const { record, problem } = addRecord(storage, load('pedals.txt', bytes), kTime);
  assert.equal(problem, '');
  const reading = readRecords(storage);
  assert.deepEqual(reading.unreadable, []);
  assert.deepEqual(reading.records, [record]);
  assert.deepEqual(reading.records[0].bytes, bytes);
  assert.equal(recordTitle(reading.records[0]), 'Foot switch 2C7E:3102 (Korvane FS3), loaded 13 Dec 2026 10:42 from pedals.txt');
  assert.equal(recordTitle({ ...record, productName: '' }), 'Foot switch 2C7E:3102, loaded 13 Dec 2026 10:42 from pedals.txt');
  assert.equal(recordTag(record), 'pedals.txt, 13 Dec 10:42:05');
  // Everything under the one prefix.
  assert.deepEqual([...storage.map.keys()], [`${kRecordPrefix}${kTime}`]);
});

test(`${kMaxRecords + 1} loads keep the newest ${kMaxRecords}, newest first; two in the same millisecond are both kept`, () => {
  const storage = new FakeStorage();
  for (let i = 0; i <= kMaxRecords; ++i) addRecord(storage, load(`file${i}.txt`, bytesOf(`${i}`)), kTime + i * 1000);
  const names = readRecords(storage).records.map((r) => r.name);
  assert.deepEqual(names, Array.from({ length: kMaxRecords }, (_, i) => `file${kMaxRecords - i}.txt`));
  assert.equal(storage.map.size, kMaxRecords);

  const same = new FakeStorage();
  addRecord(same, load('a.txt', bytesOf('a')), kTime);
  addRecord(same, load('b.txt', bytesOf('b')), kTime);
  assert.deepEqual(readRecords(same).records.map((r) => r.name), ['b.txt', 'a.txt']);
});

test('size: a file over the bound is kept without its bytes; the bytes kept overall stay under 1 MiB', () => {
  const storage = new FakeStorage();
  const big = new Uint8Array(kMaxKeptFileBytes + 1).fill(0x41);
  addRecord(storage, load('big.txt', big), kTime);
  const [record] = readRecords(storage).records;
  assert.equal(record.bytes, null);
  assert.equal(record.size, kMaxKeptFileBytes + 1);
  assert.ok(storage.map.get(`${kRecordPrefix}${kTime}`).length < 300);

  // Four files of 250 KiB fit into 1 MiB; the fifth makes the oldest go.
  const quarter = new Uint8Array(250 * 1024).fill(0x42);
  const sized = new FakeStorage();
  for (let i = 0; i < 5; ++i) addRecord(sized, load(`q${i}.txt`, quarter), kTime + i);
  assert.deepEqual(readRecords(sized).records.map((r) => r.name), ['q4.txt', 'q3.txt', 'q2.txt', 'q1.txt']);
});

test('full storage: the loads that would go anyway make room; if nothing can, the load is not kept and nothing is forgotten', () => {
  const quarter = new Uint8Array(250 * 1024).fill(0x43);
  // Room for four such records (base64 and a few hundred characters besides), not five.
  const roomy = new FakeStorage({ capacity: 4 * (Math.ceil(quarter.length / 3) * 4 + 300) });
  for (let i = 0; i < 4; ++i) assert.equal(addRecord(roomy, load(`q${i}.txt`, quarter), kTime + i).problem, '');
  assert.equal(addRecord(roomy, load('q4.txt', quarter), kTime + 4).problem, '');
  assert.deepEqual(readRecords(roomy).records.map((r) => r.name), ['q4.txt', 'q3.txt', 'q2.txt', 'q1.txt']);

  const tight = new FakeStorage({ capacity: 200 });
  assert.equal(addRecord(tight, load('small.txt', bytesOf('PID=3102\n')), kTime).problem, '');
  const answer = addRecord(tight, load('more.txt', bytesOf('PID=3103\n'.repeat(20))), kTime + 1);
  assert.deepEqual(answer, { record: null, problem: 'full' });
  assert.deepEqual(readRecords(tight).records.map((r) => r.name), ['small.txt']);
  assert.match(problemText('full', 'add'), /^The last load was not kept: this browser's storage is full\./);
});

test('storage that is turned off or throws: every call answers with the problem, none throws', () => {
  const security = new DOMException('Access is denied for this document.', 'SecurityError');
  assert.deepEqual(openStorage(() => { throw security; }), { storage: null, problem: 'disabled' });
  assert.deepEqual(openStorage(() => { throw new TypeError('no'); }), { storage: null, problem: 'unavailable' });
  for (const method of ['length', 'key', 'getItem']) {
    const storage = new FakeStorage();
    addRecord(storage, load('kept.txt', bytesOf('k')), kTime - 1);
    Object.assign(storage, { failing: { [method]: true }, error: security });
    assert.deepEqual(readRecords(storage), { records: [], unreadable: [], problem: 'disabled' }, method);
    assert.deepEqual(addRecord(storage, load('a.txt', bytesOf('a')), kTime), { record: null, problem: 'disabled' });
  }
  const noWrites = new FakeStorage({ failing: { setItem: true }, error: security });
  assert.equal(addRecord(noWrites, load('a.txt', bytesOf('a')), kTime).problem, 'disabled');
  const noRemoves = new FakeStorage();
  const { record } = addRecord(noRemoves, load('a.txt', bytesOf('a')), kTime);
  noRemoves.failing = { removeItem: true };
  noRemoves.error = security;
  assert.equal(forget(noRemoves, [record.id]), 'disabled');
  noRemoves.failing = {};
  assert.equal(forget(noRemoves, [record.id]), '');
  assert.deepEqual(readRecords(noRemoves).records, []);
});

test('records that cannot be trusted are left out and named, never read; Forget removes them', () => {
  const good = JSON.stringify({ v: 1, time: kTime, productName: '', vendorId: 0x2c7e, productId: 0x3102,
    name: 'ok.txt', size: 3, bytes: 'QUJD' });
  const bad = {
    json: '{"v":1,',
    null: 'null',
    array: '[1]',
    version: good.replace('"v":1', '"v":2'),
    noTime: good.replace(`"time":${kTime},`, ''),
    wideId: good.replace('"vendorId":11390', '"vendorId":65536'),
    nameNumber: good.replace('"name":"ok.txt"', '"name":7'),
    notBase64: good.replace('QUJD', 'QU@D'),
    unpadded: good.replace('"size":3', '"size":1').replace('QUJD', 'QQ'),
    blanks: good.replace('QUJD', 'QU JD'),
    wrongSize: good.replace('"size":3', '"size":4'),
    smallWithoutBytes: good.replace('"bytes":"QUJD"', '"bytes":null'),
  };
  const storage = new FakeStorage();
  storage.setItem(`${kRecordPrefix}1`, good);
  for (const [id, text] of Object.entries(bad)) storage.setItem(`${kRecordPrefix}${id}`, text);
  storage.setItem('other-page:thing', 'not ours');
  const reading = readRecords(storage);
  assert.deepEqual(reading.records.map((r) => [r.id, r.name, [...r.bytes]]), [['1', 'ok.txt', [0x41, 0x42, 0x43]]]);
  assert.deepEqual(reading.unreadable.sort(), Object.keys(bad).sort());
  // A new load leaves them where they are.
  addRecord(storage, load('new.txt', bytesOf('x')), kTime + 1);
  assert.deepEqual(readRecords(storage).unreadable.sort(), Object.keys(bad).sort());
  assert.equal(forget(storage, reading.unreadable), '');
  const after = readRecords(storage);
  assert.deepEqual(after.unreadable, []);
  assert.deepEqual(after.records.map((r) => r.name), ['new.txt', 'ok.txt']);
  assert.equal(storage.getItem('other-page:thing'), 'not ours');
});
