// What the page asks the user to do after a failed load, from the run's exit
// code and messages and the devices the chooser gave; and the udev commands
// it offers to copy are the README's, exactly.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { isLinux, kUdevCommands, loadGuidance } from '../../../web/page/guidance.js';

const pedal = (productId, productName = 'Korvane FS') => ({ vendorId: 0x2c7e, productId, productName });
const base = { code: 0, messages: '\nLOAD END\n', chosen: [pedal(0x3102)], vendorId: 0x2c7e, productId: 0x3102, linux: true };
const kinds = (guidance) => guidance.actions.map((a) => a.productId === undefined ? a.kind : `${a.kind} ${a.productId.toString(16)}`);

// Each row: the outcome, words the text must hold, the buttons, whether the udev commands are shown.
const kCases = [
  ['open() rejected on Linux: the udev rule',
    { code: 10, messages: '\nOPEN ERROR\n' },
    [/^The browser found the foot switch but could not open it\. On Linux .*\/dev\/hidrawN/, /section "The udev rule" \(\/usr\/share\/doc\/fsprog\/README\.md/],
    ['copy'], true],
  ['no interface that takes the settings, on Linux: the udev rule too',
    { code: 11, messages: 'Can not connect to Device\n\nOPEN ERROR\n' },
    [/^The browser could not reach a foot switch that takes the settings\. On Linux/], ['copy'], true],
  ['open() rejected elsewhere: replug, no udev rule',
    { code: 10, messages: '\nOPEN ERROR\n', linux: false },
    [/^The browser found the foot switch but could not open it\. Unplug the foot switch, plug it in again, and load again\.$/],
    ['choose-again'], false],
  ['another model chosen: its model, or another foot switch (before the udev rule)',
    { code: 11, messages: 'Device not found !\n\nOPEN ERROR\n', chosen: [pedal(0x3103)] },
    [/^You chose a 3103; this file is for a 3102\.$/, /nothing was sent/],
    ['set-model 3103', 'choose-again'], false],
  ['two other models chosen: a button for each',
    { code: 11, messages: 'Device not found !\n\nOPEN ERROR\n', chosen: [pedal(0x3103), pedal(0x3101), pedal(0x3103)] },
    [/^You chose a 3103 and a 3101; this file is for a 3102\.$/], ['set-model 3103', 'set-model 3101', 'choose-again'], false],
  ['a file without a PID line',
    { code: 11, messages: 'Device not found !\n\nOPEN ERROR\n', productId: 0 },
    [/^You chose a 3102; this file names no model before its first key line \(no PID line\)\.$/],
    ['set-model 3102', 'choose-again'], false],
  ['Cancel or an empty chooser on Linux: the vendor listed, the VID line, the udev rule',
    { code: null, messages: '', chosen: [], vendorId: 0x1234 },
    [/^No foot switch was chosen\. The chooser lists only foot switches of vendor 1234, the vendor this file is for \(its VID line, or 2C7E without one\)\.$/,
      /another vendor id: the file's VID line must name it/, /On Linux it may also lack fsprog's udev rule/],
    ['copy', 'choose-again'], true],
  ['Cancel elsewhere: no udev rule',
    { code: null, messages: '', chosen: [], linux: false },
    [/vendor 2C7E/], ['choose-again'], false],
  ['LOAD ERROR 2: replug, part of the settings until then',
    { code: 2, messages: '\nLOAD ERROR\n' },
    [/^The load stopped part-way: until it is unplugged, the foot switch may hold part of the new settings\. Unplug the foot switch, plug it in again, then load again\.$/],
    ['choose-again'], false],
  ['LOAD ERROR 1 alike', { code: 1, messages: '\nLOAD ERROR\n' }, [/stopped part-way/], ['choose-again'], false],
  ['no WebHID: another browser or the command line',
    { code: 11, messages: 'Can not find Device\n\nOPEN ERROR\n', chosen: null },
    [/no WebHID/], [], false],
];

test('each failure says what to do and offers its buttons', async (t) => {
  for (const [what, outcome, words, actions, commands] of kCases) {
    await t.test(what, () => {
      const guidance = loadGuidance({ ...base, ...outcome });
      assert.ok(guidance);
      for (const pattern of words) assert.ok(guidance.text.some((p) => pattern.test(p)), `${pattern} in ${JSON.stringify(guidance.text)}`);
      assert.deepEqual(kinds(guidance), actions);
      assert.equal(guidance.commands, commands ? kUdevCommands : '');
      assert.ok(guidance.actions.every((a) => a.label.length > 0));
    });
  }
});

test('a load that needs nothing more has no guidance', () => {
  assert.equal(loadGuidance(base), null);
  // A file that sends nothing: no chooser, LOAD END.
  assert.equal(loadGuidance({ ...base, chosen: null }), null);
  assert.equal(loadGuidance({ ...base, code: 100, messages: 'Can not Read TolvarCode.txt\n' }), null);
});

test('the udev commands are the README\'s, in the order it runs them', () => {
  const readme = readFileSync(new URL('../../../README.md', import.meta.url), 'utf8');
  const section = (title) => {
    const start = readme.indexOf(`\n${title}\n`);
    assert.ok(start >= 0, title);
    const end = readme.indexOf('\n#', start + title.length + 2);
    return readme.slice(start, end);
  };
  const blocks = (text) => [...text.matchAll(/```sh\n([\s\S]*?)```/g)]
    .map((m) => m[1].split('\n').map((line) => line.trim()).filter(Boolean));
  // "The udev rule": reload and trigger, then the copy to run before them.
  const [apply, copy] = blocks(section('### The udev rule'));
  assert.deepEqual(kUdevCommands.split('\n'), [...copy, ...apply]);
  // The same three in one block under "Linux: permissions and troubleshooting".
  assert.deepEqual(kUdevCommands.split('\n'), blocks(section('## Linux: permissions and troubleshooting'))[0]);
});

test('Linux from what the browser says of its platform', () => {
  const kPlatforms = [
    [{ userAgentData: { platform: 'Linux' }, platform: 'Linux x86_64' }, true],
    [{ platform: 'Linux x86_64' }, true],            // no userAgentData (older Chromium)
    [{ userAgentData: { platform: 'Chrome OS' }, platform: 'Linux x86_64' }, false],
    [{ userAgentData: { platform: 'Android' }, platform: 'Linux armv8l' }, false],
    [{ platform: 'Linux armv8l Android' }, false],
    [{ userAgentData: { platform: 'Windows' }, platform: 'Win32' }, false],
    [{ platform: 'MacIntel' }, false],
    [{}, false],
  ];
  for (const [navigatorLike, linux] of kPlatforms) assert.equal(isLinux(navigatorLike), linux, JSON.stringify(navigatorLike));
});
