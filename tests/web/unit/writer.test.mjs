// The text writer: the lines it writes mean what the view intended, read
// back by the program itself (the Linux fsprog loads them), and an edit
// rewrites only the lines it concerns, comments kept.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { Mode } from '../../../web/page/core.js';
import { keyLineText, withComment } from '../../../web/page/writer.js';
import { linux, loadWithLinux } from '../linux.mjs';

const kCodes = [0x00, 0x04, 0x1d, 0x1e, 0x27, 0x28, 0x2c, 0x39, 0x58, 0x68, 0x73, 0x9a, 0xb0,
  0xdd, 0xe0, 0xe7, 0xf1, 0xf2, 0xf4, 0xfd, 0xfe, 0xff];
const kModes = [Mode.KeyState, Mode.FrontEdge, Mode.RearEdge, Mode.Macro];
const kSwitches = Array.from({ length: 15 }, (_, n) => n);

test('canonical lines', () => {
  assert.equal(keyLineText(2, { mode: Mode.FrontEdge, code: 0x06, combination: 0x01 }), 'FS2 FRONT EDGE CODE=06 CTRL=1');
  assert.equal(keyLineText(9, { mode: Mode.KeyState, code: 0x2c, combination: 0x0f }), 'AUX9 KEY STATE CODE=2C CTRL=1 SHIFT=1 ALT=1 START=1');
  assert.equal(keyLineText(3, { mode: Mode.KeyState, code: 0xf1, combination: 0 }), 'FS3 KEY STATE CODE=MOUSE_L');
  assert.equal(keyLineText(4, { mode: Mode.Macro, code: 0xfd, combination: 0 }), 'FS4 KEY MACRO CODE=WAIT_A');
});

test('every switch, mode, a spread of codes and all 16 modifier combinations: the program reads back the intended record',
  { skip: linux ? false : 'needs the Linux fsprog (FSPROG_LINUX)' }, () => {
    const lines = ['PID=3103'];
    const expected = [];
    for (const switchNumber of kSwitches) {
      for (const mode of kModes) {
        for (const code of kCodes) {
          for (let combination = 0; combination < 16; ++combination) {
            lines.push(keyLineText(switchNumber, { mode, code, combination }));
            const byte1 = (mode * 16 + switchNumber).toString(16).padStart(2, '0');
            expected.push(`00 ${byte1} ${code.toString(16).padStart(2, '0')} 0${combination.toString(16)} 00 00 00 00`);
          }
        }
      }
    }
    const { code, text, perModel } = loadWithLinux(lines.join('\n') + '\n');
    assert.equal(code, 0, text);
    // Only the 3103 was looked up; its key frames are the records in order.
    const keyFrames = perModel[2].filter((frame) => {
      const byte1 = parseInt(frame.slice(3, 5), 16);
      return byte1 >= 0x10 && byte1 <= 0x4e;
    });
    assert.equal(keyFrames.length, expected.length);
    assert.deepEqual(keyFrames, expected);
    assert.deepEqual(perModel[0], []);
  });

test('a rewritten line keeps its comment and the blanks before it', () => {
  const bytes = (text) => new TextEncoder().encode(text);
  const text = (array) => new TextDecoder().decode(array);
  const line = 'FS2 FRONT EDGE CODE=06 CTRL=1      ; Ctrl+C when pressed';
  assert.equal(text(withComment(bytes(line), line.indexOf(';'), 'FS2 FRONT EDGE CODE=07')),
    'FS2 FRONT EDGE CODE=07      ; Ctrl+C when pressed');
  assert.equal(text(withComment(bytes('FS1 KEY STATE CODE=04;x'), 21, 'FS1 KEY STATE CODE=05')),
    'FS1 KEY STATE CODE=05 ;x');
  assert.equal(text(withComment(bytes('FS1 KEY STATE CODE=04'), -1, 'FS1 KEY STATE CODE=05')),
    'FS1 KEY STATE CODE=05');
  // The comment's bytes, whatever they are, stay as they were.
  const latin = Uint8Array.from(Buffer.from('FS1 KEY STATE CODE=04 ; Fu\xdf', 'latin1'));
  assert.deepEqual(Buffer.from(withComment(latin, 22, 'FS1 KEY STATE CODE=05')).toString('latin1'),
    'FS1 KEY STATE CODE=05 ; Fu\xdf');
});
