// What to do after a load that failed, in words, with the actions the page
// offers for it: decided from what the run reported (its exit code and
// messages) and what WebHID reported (the devices chosen, their ids), never
// guessed. Pure: app.js draws it and carries out the actions.

import { hexId } from './records.js';

/**
 * The commands that install the udev rule and apply it, exactly as the
 * README's "The udev rule" gives them (a unit test compares them).
 */
export const kUdevCommands = 'sudo install -m 644 packaging/linux/70-fsprog.rules /etc/udev/rules.d/\n' +
  'sudo udevadm control --reload\n' +
  'sudo udevadm trigger --action=change --subsystem-match=hidraw';

/**
 * A device the user chose, as WebHID reports it.
 * @typedef {object} ChosenDevice
 * @property {number} vendorId
 * @property {number} productId
 * @property {string} productName
 */

/**
 * @typedef {object} LoadOutcome
 * @property {number | null} code  the exit code; null when nothing ran (no foot switch chosen)
 * @property {string} messages  what the run printed
 * @property {ChosenDevice[] | null} chosen  what the chooser returned; null when there was no chooser
 * @property {number} vendorId  the ids the load looks the foot switch up by (the file's VID and PID lines)
 * @property {number | null} productId  null when the page could not describe the file
 * @property {boolean} linux
 */

/**
 * A button the guidance offers.
 * @typedef {object} GuidanceAction
 * @property {'copy' | 'set-model' | 'choose-again'} kind  copy the commands; set the file's
 *   model to productId; start the load again, which opens the chooser
 * @property {string} label
 * @property {number} [productId]
 */

/**
 * @typedef {object} Guidance
 * @property {string[]} text  paragraphs
 * @property {string} commands  commands to show and copy, or ''
 * @property {GuidanceAction[]} actions
 */

/**
 * Linux by what the browser says of its platform: the newer
 * userAgentData first (which tells ChromeOS and Android apart), else
 * navigator.platform ("Linux x86_64").
 * @param {{userAgentData?: {platform?: string}, platform?: string}} navigatorLike
 */
export function isLinux(navigatorLike) {
  const platform = navigatorLike.userAgentData && navigatorLike.userAgentData.platform;
  if (platform) return platform === 'Linux';
  return /^Linux/.test(navigatorLike.platform || '') && !/Android/.test(navigatorLike.platform || '');
}

const kUdevWhy = 'On Linux the browser opens the foot switch through /dev/hidrawN, which only root ' +
  'may open until fsprog\'s udev rule gives the user at the computer access. Install the rule and ' +
  'apply it with these commands (the first in a copy of fsprog\'s source; the Debian package ' +
  'installs the rule itself, so there the other two), then load again.';
const kUdevReadme = 'The README explains it in its section "The udev rule" ' +
  '(/usr/share/doc/fsprog/README.md where the Debian package is installed).';
/** @type {GuidanceAction} */
const kCopy = { kind: 'copy', label: 'Copy the commands' };

/**
 * What to do after a load; null after a load that needs nothing more.
 * @param {LoadOutcome} outcome
 * @returns {Guidance | null}
 */
export function loadGuidance(outcome) {
  const { code, chosen, linux } = outcome;
  const vendor = hexId(outcome.vendorId);
  if (chosen && chosen.length === 0) {
    const text = [
      `No foot switch was chosen. The chooser lists only foot switches of vendor ${vendor}, the ` +
        `vendor this file is for (its VID line, or 2C7E without one).`,
      'A foot switch that is plugged in but not listed may have another vendor id: the file\'s ' +
        'VID line must name it.',
    ];
    if (linux) {
      text.push('On Linux it may also lack fsprog\'s udev rule. ' + kUdevWhy, kUdevReadme);
    }
    return {
      text, commands: linux ? kUdevCommands : '',
      actions: [...(linux ? [kCopy] : []), { kind: 'choose-again', label: 'Choose a foot switch again' }],
    };
  }
  if (code === 1 || code === 2) {
    return {
      text: ['The load stopped part-way: until it is unplugged, the foot switch may hold part of ' +
        'the new settings. Unplug the foot switch, plug it in again, then load again.'],
      commands: '', actions: [{ kind: 'choose-again', label: 'Load again' }],
    };
  }
  if (code !== 10 && code !== 11) return null;
  if (!chosen) {
    return {
      text: ['This browser has no WebHID, so it cannot reach the foot switch. Open this page in ' +
        'Chromium, Chrome, Edge or Opera, or load the file with the command-line program fsprog.'],
      commands: '', actions: [],
    };
  }
  const wanted = outcome.productId;
  const matches = chosen.some((d) => d.vendorId === outcome.vendorId && d.productId === wanted);
  if (code === 11 && wanted !== null && !matches && outcome.messages.includes('Device not found !')) {
    const models = [...new Set(chosen.filter((d) => d.vendorId === outcome.vendorId)
      .map((d) => d.productId))];
    const named = models.map(hexId);
    const which = named.length > 0 ? named.join(' and a ') : `foot switch of another vendor`;
    const file = wanted === 0 ? 'this file names no model before its first key line (no PID line)'
      : `this file is for a ${hexId(wanted)}`;
    return {
      text: [`You chose a ${which}; ${file}.`,
        'A load looks the foot switch up by the file\'s model (its PID line), so nothing was sent. ' +
        'Set the file\'s model to the foot switch\'s, or choose another foot switch.'],
      commands: '',
      actions: [
        ...models.map((productId) => /** @type {GuidanceAction} */ (
          { kind: 'set-model', label: `Set the model to ${hexId(productId)}`, productId })),
        { kind: 'choose-again', label: 'Choose another foot switch' },
      ],
    };
  }
  const what = code === 10 ? 'The browser found the foot switch but could not open it.'
    : 'The browser could not reach a foot switch that takes the settings.';
  if (linux) return { text: [`${what} ${kUdevWhy}`, kUdevReadme], commands: kUdevCommands, actions: [kCopy] };
  return {
    text: [`${what} Unplug the foot switch, plug it in again, and load again.`],
    commands: '', actions: [{ kind: 'choose-again', label: 'Load again' }],
  };
}
