// What the page's script finds around it: the names assemble.py puts in
// front of it, and the module's factory from emscripten's loader.

/** The bundled example definition file. */
declare const kExample: string;
/** The module's WebAssembly, base64. */
declare const kWasmBase64: string;
/** emscripten's factory of the fsprog module (-sEXPORT_NAME=createFsprog). */
declare function createFsprog(options: { wasmBinary: Uint8Array }): Promise<import('./core.js').FsprogModule>;
