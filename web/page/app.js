// The page around the fsprog module. Assembled into index.html after the
// module's factory (createFsprog), the bundled example (kExample) and the
// module's WebAssembly as base64 (kWasmBase64).
(function () {
  'use strict';

  // The modes of fsprog_run (web/main_web.cpp).
  const kModeAnalyse = 0;
  const kModeLoad = 1;
  const kModeUsage = 2;
  const kVendorId = 0x2c7e;
  const kAnalysisDelayMs = 300;

  const kRunTitles = ['Analysis (/t)', 'Load', 'Usage (/h)'];

  // The exit codes in words, as the README's table has them.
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

  const $ = (id) => document.getElementById(id);
  const editor = $('editor');
  const output = $('output');
  const result = $('result');
  const status = $('status');
  const buttons = ['open', 'save', 'analyse', 'load', 'usage'].map($);
  const fileInput = $('file-input');
  const dropZone = $('drop-zone');

  // The document: its name, and its bytes as read while nothing was edited
  // (so that a file's line ends, NULs and bytes reach fsprog untouched).
  const doc = { name: 'TolvarCode.txt', bytes: null, crlf: false, latin1: false };

  // ---- Bytes and text ------------------------------------------------------
  function bytesToLatin1(bytes) {
    let text = '';
    for (let i = 0; i < bytes.length; i += 8192) {
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
    }
    return text;
  }

  function latin1ToBytes(text) {
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; ++i) {
      const c = text.charCodeAt(i);
      bytes[i] = c < 256 ? c : 0x3f;
    }
    return bytes;
  }

  // The bytes fsprog gets: the file as read, or the edited text written
  // back in the file's encoding and line ends.
  function currentBytes() {
    if (doc.bytes) return doc.bytes;
    let text = editor.value;
    if (doc.crlf) text = text.replace(/\n/g, '\r\n');
    return doc.latin1 ? latin1ToBytes(text) : new TextEncoder().encode(text);
  }

  function showDocument(name, bytes) {
    let text;
    try {
      text = new TextDecoder('utf-8', { fatal: true }).decode(bytes);
      doc.latin1 = false;
    } catch (error) {
      text = bytesToLatin1(bytes);
      doc.latin1 = true;
    }
    doc.name = name || 'TolvarCode.txt';
    doc.bytes = bytes;
    doc.crlf = text.includes('\r\n');
    editor.value = text;
    $('file-name').textContent = doc.name;
    updateEditorGutter();
  }

  // ---- Line numbers ----------------------------------------------------------
  // A gutter beside a scrolling text shows the labels of the lines in view
  // only: a file of 150,000 lines would otherwise cost seconds of layout.
  class Gutter {
    constructor(element, scroller) {
      this.element = element;
      this.scroller = scroller;
      this.lines = document.createElement('div');
      element.appendChild(this.lines);
      this.count = 0;
      this.label = () => '';
      this.pending = false;
      scroller.addEventListener('scroll', () => this.drawSoon());
      window.addEventListener('resize', () => this.drawSoon());
    }

    // Labels lines 0 .. count-1 with label(index).
    set(count, label) {
      this.count = count;
      this.label = label;
      this.element.style.minWidth = (String(count).length + 2) + 'ch';
      this.drawSoon();
    }

    // Drawing reads the layout: once a frame, when the browser lays out anyway.
    drawSoon() {
      if (this.pending) return;
      this.pending = true;
      requestAnimationFrame(() => {
        this.pending = false;
        this.draw();
      });
    }

    draw() {
      const style = getComputedStyle(this.scroller);
      const lineHeight = parseFloat(style.lineHeight);
      const padding = parseFloat(style.paddingTop);
      const top = this.scroller.scrollTop;
      const first = Math.max(0, Math.floor((top - padding) / lineHeight));
      const end = Math.min(this.count, first + Math.ceil(this.scroller.clientHeight / lineHeight) + 2);
      const labels = [];
      for (let i = first; i < end; ++i) labels.push(this.label(i));
      this.lines.textContent = labels.join('\n');
      this.lines.style.transform = `translateY(${padding + first * lineHeight - top}px)`;
    }
  }

  const editorGutter = new Gutter($('editor-gutter'), editor);
  const outputGutter = new Gutter($('output-gutter'), output);

  function countLines(text) {
    let count = 1;
    for (let at = text.indexOf('\n'); at >= 0; at = text.indexOf('\n', at + 1)) ++count;
    return count;
  }

  let editorLines = 0;
  function updateEditorGutter() {
    const count = countLines(editor.value);
    if (count !== editorLines) {
      editorLines = count;
      editorGutter.set(count, (i) => String(i + 1));
    }
  }

  // Beside each output line, the line of the file it came from: marks are
  // pairs (output byte offset, line; 0 for none).
  function showOutputGutter(text, marks) {
    const lines = [];
    let mark = 0;
    let line = 0;
    for (let start = 0; ;) {
      // Offsets count bytes; the output is ASCII, so characters too.
      while (mark < marks.length && marks[mark] <= start) {
        line = marks[mark + 1];
        mark += 2;
      }
      lines.push(line);
      const feed = text.indexOf('\n', start);
      if (feed < 0 || feed + 1 === text.length) break;
      start = feed + 1;
    }
    outputGutter.set(lines.length, (i) => (lines[i] > 0 ? String(lines[i]) : ''));
  }

  // ---- The module ------------------------------------------------------------
  function decodeBase64(text) {
    const binary = atob(text);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
    return bytes;
  }

  let module = null;
  // One run at a time: a run suspended in a WebHID call must end before the
  // next one starts, so every run waits for the one before it.
  let queue = Promise.resolve();
  let loading = false;

  function setLoading(on) {
    loading = on;
    for (const button of buttons) button.disabled = on;
  }

  function setStatus(text, failed) {
    status.textContent = text;
    status.classList.toggle('failed', !!failed);
  }

  // Runs fsprog once; resolves to { code, text, marks }.
  function run(mode) {
    const task = queue.then(async () => {
      const bytes = mode === kModeUsage ? new Uint8Array(0) : currentBytes();
      const name = doc.name;
      const decoder = new TextDecoder('utf-8');
      let text = '';
      let marks = new Int32Array(0);
      result.setAttribute('aria-busy', 'true');
      if (mode === kModeLoad) {
        output.textContent = '';
        outputGutter.set(0, () => '');
      }
      module.onOutput = (chunk) => {
        text += decoder.decode(chunk, { stream: true });
        // A load shows its messages as they come, before the pause.
        if (mode === kModeLoad) output.textContent = text;
      };
      module.onOutputLines = (pairs) => { marks = pairs; };
      module.onHidPause = (milliseconds) => {
        if (mode !== kModeLoad) return;
        setStatus(milliseconds > 0 ? 'Loading: waiting for the foot switch…' : 'Loading…');
      };
      const pointer = module._malloc(Math.max(bytes.length, 1));
      module.HEAPU8.set(bytes, pointer);
      let code;
      const started = performance.now();
      try {
        code = await module.ccall('fsprog_run', 'number', ['string', 'number', 'number', 'number'],
                                  [name, pointer, bytes.length, mode], { async: true });
      } finally {
        module._free(pointer);
        module.onOutput = module.onOutputLines = module.onHidPause = null;
      }
      text += decoder.decode();
      // How long fsprog itself took, for measurements.
      result.dataset.runMilliseconds = (performance.now() - started).toFixed(1);
      output.textContent = text;
      showOutputGutter(text, marks);
      $('result-heading').textContent = kRunTitles[mode];
      setStatus('Exit code ' + code + ': ' + exitMeaning(code, mode), code !== 0 && code !== 256);
      result.setAttribute('aria-busy', 'false');
      return { code, text, marks };
    });
    queue = task.catch(() => {});
    return task;
  }

  // ---- Actions ---------------------------------------------------------------
  let analysisTimer = 0;
  function analyseSoon() {
    clearTimeout(analysisTimer);
    analysisTimer = setTimeout(() => { analysisTimer = 0; run(kModeAnalyse); }, kAnalysisDelayMs);
  }

  async function openFile(file) {
    let bytes;
    try {
      bytes = new Uint8Array(await file.arrayBuffer());
    } catch (error) {
      setStatus('Can not read ' + file.name + ': ' + error.message, true);
      return;
    }
    showDocument(file.name, bytes);
    clearTimeout(analysisTimer);
    await run(kModeAnalyse);
  }

  function save() {
    const url = URL.createObjectURL(new Blob([currentBytes()], { type: 'text/plain' }));
    const link = document.createElement('a');
    link.href = url;
    link.download = doc.name;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 10000);
  }

  async function load() {
    if (loading) return;
    setLoading(true);
    setStatus('Loading: choose the foot switch…');
    try {
      // The chooser needs the click's user activation: ask first of all.
      if (navigator.hid) {
        try {
          await navigator.hid.requestDevice({ filters: [{ vendorId: kVendorId }] });
        } catch (error) {
          // No choice made: the load finds what was granted before, if anything.
        }
      }
      setStatus('Loading…');
      clearTimeout(analysisTimer);
      await run(kModeLoad);
    } finally {
      setLoading(false);
    }
  }

  $('open').addEventListener('click', () => fileInput.click());
  fileInput.addEventListener('change', () => {
    if (fileInput.files.length > 0) openFile(fileInput.files[0]);
    fileInput.value = '';
  });
  $('save').addEventListener('click', save);
  $('analyse').addEventListener('click', () => { clearTimeout(analysisTimer); run(kModeAnalyse); });
  $('load').addEventListener('click', load);
  $('usage').addEventListener('click', () => run(kModeUsage));
  editor.addEventListener('input', () => {
    doc.bytes = null;
    updateEditorGutter();
    analyseSoon();
  });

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
    const files = event.dataTransfer ? event.dataTransfer.files : [];
    if (files.length > 0) openFile(files[0]);
  });
  // A file dropped beside the editor must not replace the page.
  window.addEventListener('dragover', (event) => event.preventDefault());
  window.addEventListener('drop', (event) => event.preventDefault());

  // ---- Start -----------------------------------------------------------------
  $('no-webhid').hidden = !!navigator.hid;
  showDocument('TolvarCode.txt', new TextEncoder().encode(kExample));
  setLoading(true);
  createFsprog({ wasmBinary: decodeBase64(kWasmBase64) }).then((instance) => {
    module = instance;
    setLoading(false);
    return run(kModeAnalyse);
  }, (error) => {
    setStatus('The program could not start: ' + error, true);
  });
})();
