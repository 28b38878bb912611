// The user's keyboard layout, where the browser tells it
// (navigator.keyboard.getLayoutMap(), Chromium-based browsers): the
// character this computer's layout puts on each key position. The foot
// switch sends positions, so a code's name (the US key) and what it types
// here can differ: 0x1C is the US "Y" key, and types "z" on a German
// keyboard.

/** @typedef {import('./keys.js').KeyEntry} KeyEntry */

/**
 * The layout map, or an empty map where the browser has none.
 * @returns {Promise<Map<string, string>>}
 */
export async function readLayout() {
  const keyboard = /** @type {{getLayoutMap?: () => Promise<Map<string, string>>} | undefined} */ (
    /** @type {any} */ (navigator).keyboard);
  if (!keyboard || typeof keyboard.getLayoutMap !== 'function') return new Map();
  try {
    return new Map(await keyboard.getLayoutMap());
  } catch {
    return new Map();
  }
}

/**
 * What this keyboard types for a key, when it differs from the key's name
 * in more than case; '' when the same or not known.
 * @param {Map<string, string>} layout
 * @param {Readonly<KeyEntry> | undefined} entry
 */
export function typedHere(layout, entry) {
  if (!entry || !entry.code) return '';
  const typed = layout.get(entry.code);
  if (!typed || typed.toLowerCase() === entry.name.toLowerCase()) return '';
  return typed;
}
