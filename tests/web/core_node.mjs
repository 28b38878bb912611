// The page's module (fsprog_web.js and its WebAssembly) in Node, through the
// page's own Core: what the pure modules' tests ask of the program itself,
// the description of a file and the frames a load of it sends.
import { readFileSync } from 'node:fs';
import { Core } from '../../web/page/core.js';

/**
 * Starts the module built at FSPROG_WEB_MODULE (fsprog_web.js).
 * @returns {Promise<{core: Core, describe: (bytes: Uint8Array) => object, frames: (bytes: Uint8Array) => string[]}>}
 */
export async function startCore() {
  const script = process.env.FSPROG_WEB_MODULE;
  if (!script) throw new Error('FSPROG_WEB_MODULE is not set (run the suite through tests/web/run.sh)');
  const createFsprog = new Function(`${readFileSync(script, 'utf8')}\nreturn createFsprog;`)();
  const wasmBinary = readFileSync(script.replace(/\.js$/, '.wasm'));
  const core = new Core(() => createFsprog({ wasmBinary }));
  const module = await core.ready();
  const describe = (bytes) => core.describe(bytes);
  // What a load sends, as "00 11 e1 00 00 00 00 00" per frame.
  const frames = (bytes) => {
    const at = module._malloc(Math.max(bytes.length, 1));
    module.HEAPU8.set(bytes, at);
    const answer = module._fsprog_frames(at, bytes.length);
    module._free(at);
    const count = module.HEAP32[(answer >> 2) + 1];
    const sent = module.HEAPU8.slice(answer + 8, answer + 8 + count);
    const list = [];
    for (let i = 0; i + 8 <= sent.length; i += 8) {
      list.push(Array.from(sent.subarray(i, i + 8), (b) => b.toString(16).padStart(2, '0')).join(' '));
    }
    return list;
  };
  return { core, describe, frames };
}
