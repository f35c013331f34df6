// A key pressed, as the bytes a terminal (xterm, and the terminals that
// follow it) sends for it: the game reads the page's keys through the same
// decoder as a terminal's, so each key must arrive as one of its sequences.
//
// keyText(event, { mac }) takes a KeyboardEvent's key, code and modifier
// flags and returns the text to send (control characters and ASCII
// sequences; a printable character is sent as UTF-8), or null for a key the
// terminal leaves to the browser: a modifier alone, Shift+Tab (the way out
// of the terminal for a keyboard), Cmd and Ctrl+Shift shortcuts, keys that
// compose a character (whose text comes as input instead), and keys a
// terminal does not send.

const ESC = '\x1b';

// Keys sent as ESC [ or ESC O and a final character; modified, as
// ESC [ 1 ; m and the final.
const FINAL_KEYS = {
  ArrowUp: ['[', 'A'], ArrowDown: ['[', 'B'], ArrowRight: ['[', 'C'], ArrowLeft: ['[', 'D'],
  Home: ['[', 'H'], End: ['[', 'F'],
  F1: ['O', 'P'], F2: ['O', 'Q'], F3: ['O', 'R'], F4: ['O', 'S'],
};
// Keys sent as ESC [ n ~; modified, as ESC [ n ; m ~.
const TILDE_KEYS = {
  Insert: 2, Delete: 3, PageUp: 5, PageDown: 6,
  F5: 15, F6: 17, F7: 18, F8: 19, F9: 20, F10: 21, F11: 23, F12: 24,
};
// Ctrl with a character that is not a letter: its control character.
const CONTROL_SYMBOLS = { '@': 0x00, ' ': 0x00, '[': 0x1b, '\\': 0x1c, ']': 0x1d, '^': 0x1e, _: 0x1f, '?': 0x7f };

// xterm's modifier parameter: 1, plus 1 for Shift, 2 for Alt, 4 for Ctrl.
function modifier(event) {
  return 1 + (event.shiftKey ? 1 : 0) + (event.altKey ? 2 : 0) + (event.ctrlKey ? 4 : 0);
}

// One character (a letter of any script, a digit, a symbol, an emoji): the
// key types it. Named keys ("Enter", "Dead", "Unidentified") are longer.
function isCharacter(key) {
  return key.length === 1 || (key.length === 2 && key.codePointAt(0) > 0xffff);
}

function controlCharacter(key) {
  const code = key.toUpperCase().charCodeAt(0);
  if (key.length === 1 && code >= 0x41 && code <= 0x5a) return String.fromCharCode(code & 0x1f);
  return key in CONTROL_SYMBOLS ? String.fromCharCode(CONTROL_SYMBOLS[key]) : null;
}

export function keyText(event, { mac = false } = {}) {
  const { key, code } = event;
  if (event.metaKey) return null; // the system's and the browser's (Cmd+C, Cmd+V)

  // The numeric keypad's digits, whatever the state of Num Lock: told apart
  // by where they are, not by what they would type.
  const pad = /^Numpad([1-9])$/.exec(code);
  if (pad !== null && !event.ctrlKey && !event.altKey) return pad[1];

  const m = modifier(event);
  if (key in FINAL_KEYS) {
    const [intro, final] = FINAL_KEYS[key];
    return m === 1 ? `${ESC}${intro}${final}` : `${ESC}[1;${m}${final}`;
  }
  if (key in TILDE_KEYS) {
    return m === 1 ? `${ESC}[${TILDE_KEYS[key]}~` : `${ESC}[${TILDE_KEYS[key]};${m}~`;
  }
  const alt = event.altKey ? ESC : '';
  switch (key) {
    case 'Enter': return `${alt}\r`;
    case 'Backspace': return `${alt}${event.ctrlKey ? '\b' : '\x7f'}`;
    case 'Escape': return `${alt}${ESC}`;
    case 'Tab': return event.shiftKey ? null : `${alt}\t`;
    default: break;
  }
  if (!isCharacter(key)) return null;

  // AltGr (Ctrl and Alt at once on Windows) and Option on a Mac type a
  // character of their own: it is sent as it is.
  const altGraph = typeof event.getModifierState === 'function' && event.getModifierState('AltGraph');
  const typesCharacter = altGraph || (event.altKey && (mac || (event.ctrlKey && controlCharacter(key) === null)));
  if (typesCharacter) return key;
  if (event.ctrlKey) {
    if (event.shiftKey && /^[a-z]$/i.test(key)) return null; // Ctrl+Shift+I, +R, +V: the browser's
    const control = controlCharacter(key);
    return control === null ? null : `${alt}${control}`;
  }
  return `${alt}${key}`;
}
