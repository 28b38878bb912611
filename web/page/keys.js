// The key table: every key code a definition file can name, with a name for
// people and, where browsers report that key, its KeyboardEvent.code.
//
// The foot switch sends HID usage ids of the Keyboard/Keypad page (0x07), so
// CODE=06 is the key at the position of C on a US keyboard, whatever the
// computer's layout makes of it. KeyboardEvent.code names the same thing, a
// key position, so a pressed key maps to its usage id through this table
// alone. Beside the keyboard page the foot switch knows three mouse buttons
// (F1, F2, F4) and two macro pauses (FD, FE), which a definition file may
// write as the words MOUSE_L, MOUSE_R, MOUSE_C, WAIT_A and WAIT_B.
//
// docs/keys.md and the KEY CODES section of docs/fsprog.1 are generated from
// this table by scripts/keys-doc.mjs. Pure module: no DOM.

/** The groups of the searchable key list, in the order they are shown. */
export const GROUPS = Object.freeze(/** @type {const} */ ([
  'Letters',
  'Digits',
  'Punctuation',
  'Editing and navigation',
  'Function keys',
  'Modifiers',
  'Keypad',
  'System and media',
  'Command keys',
  'International and language',
  'Mouse',
  'Macro pauses',
]));

/** @typedef {typeof GROUPS[number]} KeyGroup */

/**
 * One key code.
 * @typedef {object} KeyEntry
 * @property {number} usage  the code as a definition file's CODE= holds it:
 *   a usage id 0x04-0xE7 of the Keyboard/Keypad page, or 0xF1, 0xF2, 0xF4
 *   (mouse buttons), 0xFD, 0xFE (macro pauses)
 * @property {string} name  a short English name, unique in the table
 * @property {KeyGroup} group  where the key is listed
 * @property {string} [code]  the KeyboardEvent.code that names this key,
 *   where browsers have one that is this key's alone
 * @property {string} [word]  the word a definition file may write instead of
 *   the hex code (MOUSE_L, ...)
 */

/**
 * @param {number} usage
 * @param {string} name
 * @param {KeyGroup} group
 * @param {string} [code]
 * @param {string} [word]
 * @returns {Readonly<KeyEntry>}
 */
function key(usage, name, group, code, word) {
  /** @type {KeyEntry} */
  const entry = { usage, name, group };
  if (code !== undefined) entry.code = code;
  if (word !== undefined) entry.word = word;
  return Object.freeze(entry);
}

/**
 * Entries for a run of usage ids named by a pattern: i counts from 0.
 * @param {number} first
 * @param {number} count
 * @param {KeyGroup} group
 * @param {(i: number) => string} name
 * @param {(i: number) => string} code
 * @returns {Readonly<KeyEntry>[]}
 */
function run(first, count, group, name, code) {
  return Array.from({ length: count }, (_, i) => key(first + i, name(i), group, code(i)));
}

const kLetters = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ';
const kDigits = '1234567890'; // 0x1E is 1, 0x27 is 0, as on the keyboard

/**
 * The key table, sorted by usage id. Written from the HID Usage Tables,
 * Keyboard/Keypad page (0x07); the codes from the UI Events KeyboardEvent
 * code values, each checked against the usage id that Chromium maps it to.
 * Usage ids that the HID tables reserve (0xA5-0xAF, 0xDE-0xDF) have no entry.
 * @type {readonly Readonly<KeyEntry>[]}
 */
export const KEYS = Object.freeze([
  ...run(0x04, 26, 'Letters', (i) => kLetters[i], (i) => `Key${kLetters[i]}`),
  ...run(0x1e, 10, 'Digits', (i) => kDigits[i], (i) => `Digit${kDigits[i]}`),
  key(0x28, 'Enter', 'Editing and navigation', 'Enter'),
  key(0x29, 'Escape', 'Editing and navigation', 'Escape'),
  key(0x2a, 'Backspace', 'Editing and navigation', 'Backspace'),
  key(0x2b, 'Tab', 'Editing and navigation', 'Tab'),
  key(0x2c, 'Space', 'Editing and navigation', 'Space'),
  // Punctuation keys are named after their US keycaps; on other layouts the
  // same positions type other characters.
  key(0x2d, 'Minus', 'Punctuation', 'Minus'),
  key(0x2e, 'Equals', 'Punctuation', 'Equal'),
  key(0x2f, 'Left Bracket', 'Punctuation', 'BracketLeft'),
  key(0x30, 'Right Bracket', 'Punctuation', 'BracketRight'),
  key(0x31, 'Backslash', 'Punctuation', 'Backslash'),
  // The # ~ key beside Enter on ISO keyboards. Browsers report it as
  // "Backslash", the code of 0x31: a keyboard has one or the other.
  key(0x32, 'Non-US Hash', 'Punctuation'),
  key(0x33, 'Semicolon', 'Punctuation', 'Semicolon'),
  key(0x34, 'Quote', 'Punctuation', 'Quote'),
  key(0x35, 'Grave Accent', 'Punctuation', 'Backquote'),
  key(0x36, 'Comma', 'Punctuation', 'Comma'),
  key(0x37, 'Period', 'Punctuation', 'Period'),
  key(0x38, 'Slash', 'Punctuation', 'Slash'),
  key(0x39, 'Caps Lock', 'Editing and navigation', 'CapsLock'),
  ...run(0x3a, 12, 'Function keys', (i) => `F${i + 1}`, (i) => `F${i + 1}`),
  key(0x46, 'Print Screen', 'System and media', 'PrintScreen'),
  key(0x47, 'Scroll Lock', 'System and media', 'ScrollLock'),
  key(0x48, 'Pause', 'System and media', 'Pause'),
  key(0x49, 'Insert', 'Editing and navigation', 'Insert'),
  key(0x4a, 'Home', 'Editing and navigation', 'Home'),
  key(0x4b, 'Page Up', 'Editing and navigation', 'PageUp'),
  key(0x4c, 'Delete', 'Editing and navigation', 'Delete'),
  key(0x4d, 'End', 'Editing and navigation', 'End'),
  key(0x4e, 'Page Down', 'Editing and navigation', 'PageDown'),
  key(0x4f, 'Right Arrow', 'Editing and navigation', 'ArrowRight'),
  key(0x50, 'Left Arrow', 'Editing and navigation', 'ArrowLeft'),
  key(0x51, 'Down Arrow', 'Editing and navigation', 'ArrowDown'),
  key(0x52, 'Up Arrow', 'Editing and navigation', 'ArrowUp'),
  key(0x53, 'Num Lock', 'Keypad', 'NumLock'),
  key(0x54, 'Keypad /', 'Keypad', 'NumpadDivide'),
  key(0x55, 'Keypad *', 'Keypad', 'NumpadMultiply'),
  key(0x56, 'Keypad -', 'Keypad', 'NumpadSubtract'),
  key(0x57, 'Keypad +', 'Keypad', 'NumpadAdd'),
  key(0x58, 'Keypad Enter', 'Keypad', 'NumpadEnter'),
  ...run(0x59, 10, 'Keypad', (i) => `Keypad ${kDigits[i]}`, (i) => `Numpad${kDigits[i]}`),
  key(0x63, 'Keypad .', 'Keypad', 'NumpadDecimal'),
  // The extra key beside Left Shift on ISO keyboards (< > or \ |).
  key(0x64, 'Non-US Backslash', 'Punctuation', 'IntlBackslash'),
  key(0x65, 'Context Menu', 'System and media', 'ContextMenu'),
  key(0x66, 'Power', 'System and media', 'Power'),
  key(0x67, 'Keypad =', 'Keypad', 'NumpadEqual'),
  ...run(0x68, 12, 'Function keys', (i) => `F${i + 13}`, (i) => `F${i + 13}`),
  // Browsers name 0x74 after the Open key of the keyboards that had it.
  key(0x74, 'Execute', 'Command keys', 'Open'),
  key(0x75, 'Help', 'Command keys', 'Help'),
  key(0x76, 'Menu', 'Command keys'), // no code: Chromium on Linux reports ""
  key(0x77, 'Select', 'Command keys', 'Select'),
  // Linux reports Stop as the browser's Stop key ("BrowserStop"), a key of
  // the consumer page that the foot switch cannot send.
  key(0x78, 'Stop', 'Command keys'),
  key(0x79, 'Again', 'Command keys', 'Again'),
  key(0x7a, 'Undo', 'Command keys', 'Undo'),
  key(0x7b, 'Cut', 'Command keys', 'Cut'),
  key(0x7c, 'Copy', 'Command keys', 'Copy'),
  key(0x7d, 'Paste', 'Command keys', 'Paste'),
  key(0x7e, 'Find', 'Command keys', 'Find'),
  key(0x7f, 'Mute', 'System and media', 'AudioVolumeMute'),
  key(0x80, 'Volume Up', 'System and media', 'AudioVolumeUp'),
  key(0x81, 'Volume Down', 'System and media', 'AudioVolumeDown'),
  key(0x82, 'Locking Caps Lock', 'System and media'),
  key(0x83, 'Locking Num Lock', 'System and media'),
  key(0x84, 'Locking Scroll Lock', 'System and media'),
  key(0x85, 'Keypad Comma', 'Keypad', 'NumpadComma'),
  key(0x86, 'Keypad = (AS/400)', 'Keypad'),
  key(0x87, 'International 1 (Ro)', 'International and language', 'IntlRo'),
  key(0x88, 'International 2 (Katakana/Hiragana)', 'International and language', 'KanaMode'),
  key(0x89, 'International 3 (Yen)', 'International and language', 'IntlYen'),
  key(0x8a, 'International 4 (Henkan)', 'International and language', 'Convert'),
  key(0x8b, 'International 5 (Muhenkan)', 'International and language', 'NonConvert'),
  key(0x8c, 'International 6', 'International and language'),
  key(0x8d, 'International 7', 'International and language'),
  key(0x8e, 'International 8', 'International and language'),
  key(0x8f, 'International 9', 'International and language'),
  key(0x90, 'LANG1 (Hangul/English)', 'International and language', 'Lang1'),
  key(0x91, 'LANG2 (Hanja)', 'International and language', 'Lang2'),
  key(0x92, 'LANG3 (Katakana)', 'International and language', 'Lang3'),
  key(0x93, 'LANG4 (Hiragana)', 'International and language', 'Lang4'),
  key(0x94, 'LANG5 (Zenkaku/Hankaku)', 'International and language', 'Lang5'),
  key(0x95, 'LANG6', 'International and language'),
  key(0x96, 'LANG7', 'International and language'),
  key(0x97, 'LANG8', 'International and language'),
  key(0x98, 'LANG9', 'International and language'),
  key(0x99, 'Alternate Erase', 'Command keys'),
  key(0x9a, 'SysReq/Attention', 'Command keys'),
  // Browsers call Cancel "Abort".
  key(0x9b, 'Cancel', 'Command keys', 'Abort'),
  // Linux reports Clear and Keypad Clear (0xD8) as "Delete", the code of 0x4C.
  key(0x9c, 'Clear', 'Command keys'),
  key(0x9d, 'Prior', 'Command keys'),
  key(0x9e, 'Return', 'Command keys'),
  key(0x9f, 'Separator', 'Command keys'),
  key(0xa0, 'Out', 'Command keys'),
  key(0xa1, 'Oper', 'Command keys'),
  key(0xa2, 'Clear/Again', 'Command keys'),
  key(0xa3, 'CrSel/Props', 'Command keys', 'Props'),
  key(0xa4, 'ExSel', 'Command keys'),
  key(0xb0, 'Keypad 00', 'Keypad'),
  key(0xb1, 'Keypad 000', 'Keypad'),
  key(0xb2, 'Thousands Separator', 'Keypad'),
  key(0xb3, 'Decimal Separator', 'Keypad'),
  key(0xb4, 'Currency Unit', 'Keypad'),
  key(0xb5, 'Currency Sub-unit', 'Keypad'),
  key(0xb6, 'Keypad (', 'Keypad', 'NumpadParenLeft'),
  key(0xb7, 'Keypad )', 'Keypad', 'NumpadParenRight'),
  key(0xb8, 'Keypad {', 'Keypad'),
  key(0xb9, 'Keypad }', 'Keypad'),
  key(0xba, 'Keypad Tab', 'Keypad'),
  key(0xbb, 'Keypad Backspace', 'Keypad', 'NumpadBackspace'),
  key(0xbc, 'Keypad A', 'Keypad'),
  key(0xbd, 'Keypad B', 'Keypad'),
  key(0xbe, 'Keypad C', 'Keypad'),
  key(0xbf, 'Keypad D', 'Keypad'),
  key(0xc0, 'Keypad E', 'Keypad'),
  key(0xc1, 'Keypad F', 'Keypad'),
  key(0xc2, 'Keypad XOR', 'Keypad'),
  key(0xc3, 'Keypad ^', 'Keypad'),
  key(0xc4, 'Keypad %', 'Keypad'),
  key(0xc5, 'Keypad <', 'Keypad'),
  key(0xc6, 'Keypad >', 'Keypad'),
  key(0xc7, 'Keypad &', 'Keypad'),
  key(0xc8, 'Keypad &&', 'Keypad'),
  key(0xc9, 'Keypad |', 'Keypad'),
  key(0xca, 'Keypad ||', 'Keypad'),
  key(0xcb, 'Keypad :', 'Keypad'),
  key(0xcc, 'Keypad #', 'Keypad'),
  key(0xcd, 'Keypad Space', 'Keypad'),
  key(0xce, 'Keypad @', 'Keypad'),
  key(0xcf, 'Keypad !', 'Keypad'),
  key(0xd0, 'Keypad Memory Store', 'Keypad', 'NumpadMemoryStore'),
  key(0xd1, 'Keypad Memory Recall', 'Keypad', 'NumpadMemoryRecall'),
  key(0xd2, 'Keypad Memory Clear', 'Keypad', 'NumpadMemoryClear'),
  key(0xd3, 'Keypad Memory Add', 'Keypad', 'NumpadMemoryAdd'),
  key(0xd4, 'Keypad Memory Subtract', 'Keypad', 'NumpadMemorySubtract'),
  key(0xd5, 'Keypad Memory Multiply', 'Keypad'),
  key(0xd6, 'Keypad Memory Divide', 'Keypad'),
  key(0xd7, 'Keypad +/-', 'Keypad'),
  key(0xd8, 'Keypad Clear', 'Keypad', 'NumpadClear'),
  key(0xd9, 'Keypad Clear Entry', 'Keypad', 'NumpadClearEntry'),
  key(0xda, 'Keypad Binary', 'Keypad'),
  key(0xdb, 'Keypad Octal', 'Keypad'),
  key(0xdc, 'Keypad Decimal', 'Keypad'),
  key(0xdd, 'Keypad Hexadecimal', 'Keypad'),
  key(0xe0, 'Left Ctrl', 'Modifiers', 'ControlLeft'),
  key(0xe1, 'Left Shift', 'Modifiers', 'ShiftLeft'),
  key(0xe2, 'Left Alt', 'Modifiers', 'AltLeft'),
  key(0xe3, 'Left Win/Cmd', 'Modifiers', 'MetaLeft'),
  key(0xe4, 'Right Ctrl', 'Modifiers', 'ControlRight'),
  key(0xe5, 'Right Shift', 'Modifiers', 'ShiftRight'),
  key(0xe6, 'Right Alt', 'Modifiers', 'AltRight'),
  key(0xe7, 'Right Win/Cmd', 'Modifiers', 'MetaRight'),
  // Not keys: the foot switch's own codes above the keyboard page.
  key(0xf1, 'Left Mouse Button', 'Mouse', undefined, 'MOUSE_L'),
  key(0xf2, 'Right Mouse Button', 'Mouse', undefined, 'MOUSE_R'),
  key(0xf4, 'Middle Mouse Button', 'Mouse', undefined, 'MOUSE_C'),
  key(0xfd, 'Pause A', 'Macro pauses', undefined, 'WAIT_A'),
  key(0xfe, 'Pause B', 'Macro pauses', undefined, 'WAIT_B'),
]);

/** @type {ReadonlyMap<number, Readonly<KeyEntry>>} */
const kByUsage = new Map(KEYS.map((entry) => [entry.usage, entry]));

/**
 * KeyboardEvent.code to usage id. Besides the table's codes: Firefox before
 * version 118 reported the Windows/Command keys as OSLeft and OSRight.
 * @type {Map<string, number>}
 */
const kByCode = new Map([
  ['OSLeft', 0xe3],
  ['OSRight', 0xe7],
]);
for (const entry of KEYS) {
  if (entry.code !== undefined) kByCode.set(entry.code, entry.usage);
}

/**
 * The table's entry for a key code.
 * @param {number} usage  the key code, as CODE= holds it
 * @returns {Readonly<KeyEntry> | undefined}  undefined for a code without a
 *   name: 0, a reserved id, or anything above 0xFF
 */
export function keyByUsage(usage) {
  return kByUsage.get(usage);
}

/**
 * The key code of a pressed key.
 * @param {string} code  a KeyboardEvent.code
 * @returns {number | undefined}  the usage id, or undefined for a code that
 *   has none here ("", "Unidentified", "Fn", media keys, ...)
 */
export function usageOfCode(code) {
  return kByCode.get(code);
}

/**
 * The name of a key code, or the code in hex when the table has no name
 * for it: "0x" and at least two upper-case digits ("0xA5", "0x00", "0x1FF").
 * A negative value is shown as its 32-bit two's complement ("0xFFFFFFFF"),
 * as the analysis shows it.
 * @param {number} usage  an integer from -2^31 to 2^32-1
 * @returns {string}
 * @throws {RangeError} when usage is not such an integer
 */
export function keyLabel(usage) {
  const entry = kByUsage.get(usage);
  if (entry !== undefined) return entry.name;
  if (!Number.isInteger(usage) || usage < -0x80000000 || usage > 0xffffffff) {
    throw new RangeError(`not a key code: ${usage}`);
  }
  return '0x' + (usage >>> 0).toString(16).toUpperCase().padStart(2, '0');
}

/**
 * One modifier field of a key definition.
 * @typedef {object} Modifier
 * @property {number} bit  its bit in the combination value
 * @property {string} field  the field name in a definition file (CTRL=1)
 * @property {string} label  how it is shown ("Ctrl")
 * @property {readonly string[]} codes  the KeyboardEvent.code values of its own keys
 */

/**
 * The modifier fields, in the order describeKey writes them. START is the
 * Windows logo key, which is Command on a Mac.
 * @type {readonly Readonly<Modifier>[]}
 */
export const MODIFIERS = Object.freeze([
  Object.freeze({ bit: 0x01, field: 'CTRL', label: 'Ctrl', codes: Object.freeze(['ControlLeft', 'ControlRight']) }),
  Object.freeze({ bit: 0x02, field: 'SHIFT', label: 'Shift', codes: Object.freeze(['ShiftLeft', 'ShiftRight']) }),
  Object.freeze({ bit: 0x04, field: 'ALT', label: 'Alt', codes: Object.freeze(['AltLeft', 'AltRight']) }),
  Object.freeze({ bit: 0x08, field: 'START', label: 'Win/Cmd',
    codes: Object.freeze(['MetaLeft', 'MetaRight', 'OSLeft', 'OSRight']) }),
]);

/**
 * A key with its modifiers in words: describeKey(0x06, 0x01) is "Ctrl+C",
 * describeKey(0x2C, 0x06) is "Shift+Alt+Space", describeKey(0xE1, 0) is
 * "Left Shift". The modifiers come first, in the order of MODIFIERS, and the
 * key is written as keyLabel writes it. Modifiers are written for mouse
 * buttons and pauses too; the analysis (/t) reports them as ignored there.
 * @param {number} usage  the key code, as for keyLabel
 * @param {number} modifiers  the combination: an OR of MODIFIERS' bits, 0-15
 * @returns {string}
 * @throws {RangeError} when usage is no key code or modifiers is outside 0-15
 */
export function describeKey(usage, modifiers) {
  if (!Number.isInteger(modifiers) || modifiers < 0 || modifiers > 0x0f) {
    throw new RangeError(`not a modifier combination: ${modifiers}`);
  }
  const words = MODIFIERS.filter((m) => (modifiers & m.bit) !== 0).map((m) => m.label);
  words.push(keyLabel(usage));
  return words.join('+');
}
