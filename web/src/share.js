// A game to share: a short text of how it ended, and a link that replays it
// in any browser with no server, the seed and the keys packed into the
// address's fragment (which browsers never send to a server):
//
//   https://.../#play=2.SEED.PACKED&game=VERSION
//
// PACKED is base64url of: the keys, two to a byte, each a nibble of
// KEY_NIBBLES ('1' to '9' the moves, '0', and four common others), with
// 0xF before the two nibbles of any other byte, and a last 0xF to pad an
// odd count; then four bytes of a check (FNV-1a of the seed, the keys and
// the game's version), so that a link cut short or mistyped is refused
// rather than replayed as another game; then four bytes of a check of the
// last screen the game showed (FNV-1a of the end of its output), which the
// page playing it back compares with its own. VERSION is the game's, as a
// recording names it: a page playing another version refuses the link, as
// the lab refuses a recording it would play otherwise. Links of format 1
// (no version, no screen) still play. A link longer than LINK_LIMIT is
// refused before anything of it is decoded.
import { endingWords } from './game-record.js';

export const LINK_LIMIT = 100000; // characters of a fragment: some 150,000 keys
const KEY_NIBBLES = '0123456789x\r\x1b \n';
const ESCAPE = 0xf;
const FORMAT = '2';
const FIELD = 'play';

// FNV-1a of the seed, the keys and (format 2) the game's version.
function fnv1a(seed, keys, version = null) {
  let hash = 0x811c9dc5;
  const mix = (byte) => {
    hash ^= byte;
    hash = Math.imul(hash, 0x01000193) >>> 0;
  };
  for (const byte of new TextEncoder().encode(String(seed))) mix(byte);
  mix(0);
  for (const byte of keys) mix(byte);
  if (version !== null) {
    mix(0);
    for (const byte of new TextEncoder().encode(version)) mix(byte);
  }
  return hash >>> 0;
}

// The check of a game's last screen: FNV-1a of the end of its output (a
// string of bytes as Latin-1, as GameOutput.tail gives it).
export function screenCheck(output) {
  let hash = 0x811c9dc5;
  for (let i = 0; i < output.length; i += 1) {
    hash ^= output.charCodeAt(i) & 0xff;
    hash = Math.imul(hash, 0x01000193) >>> 0;
  }
  return hash >>> 0;
}

// The game's version from a recording's first line, or null.
export function versionOf(recording) {
  const header = /^delve-recording \d+ game (\S+) /.exec(recording);
  return header ? header[1] : null;
}

function toBase64Url(bytes) {
  let text = '';
  for (const byte of bytes) text += String.fromCharCode(byte);
  return btoa(text).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

function fromBase64Url(text) {
  if (!/^[A-Za-z0-9_-]*$/.test(text) || text.length % 4 === 1) return null;
  const binary = atob(text.replace(/-/g, '+').replace(/_/g, '/'));
  return Uint8Array.from(binary, (c) => c.charCodeAt(0));
}

// The fragment ("play=2.3.AbC&game=1.0.0") for a seed, the keys its game
// read, the game's version and the check of its last screen.
export function encodeGame(seed, keys, version, screen) {
  const nibbles = [];
  for (const byte of keys) {
    const at = KEY_NIBBLES.indexOf(String.fromCharCode(byte));
    if (at >= 0) nibbles.push(at);
    else nibbles.push(ESCAPE, byte >> 4, byte & 0xf);
  }
  if (nibbles.length % 2 === 1) nibbles.push(ESCAPE);
  const packed = new Uint8Array(nibbles.length / 2 + 8);
  for (let i = 0; i < nibbles.length; i += 2) packed[i / 2] = (nibbles[i] << 4) | nibbles[i + 1];
  const view = new DataView(packed.buffer);
  view.setUint32(nibbles.length / 2, fnv1a(seed, keys, version));
  view.setUint32(nibbles.length / 2 + 4, screen);
  return `${FIELD}=${FORMAT}.${seed}.${toBase64Url(packed)}&game=${encodeURIComponent(version)}`;
}

const REFUSED = 'This link does not hold a game this page can replay';

// { seed, keys, version, screen } from a fragment ("#play=2.3.AbC&game=1.0.0"
// or without the '#'; version and screen are null for format 1), null when
// the fragment holds no game, or { error } saying in words why a link to a
// game cannot be read.
export function decodeGame(fragment) {
  const text = fragment.replace(/^#/, '');
  if (!text.startsWith(`${FIELD}=`)) return null;
  if (text.length > LINK_LIMIT) {
    return { error: `${REFUSED}: it is ${text.length} characters long, and a link to a game is at most ${LINK_LIMIT}.` };
  }
  const fields = new URLSearchParams(text);
  const parts = (fields.get(FIELD) || '').split('.');
  const cut = { error: `${REFUSED}: it is cut short or has been changed.` };
  if (parts.length !== 3) return cut;
  const [format, seedText, packedText] = parts;
  if (format !== '1' && format !== FORMAT) {
    return { error: `${REFUSED}: it was made by a newer page (format ${format.slice(0, 10)}).` };
  }
  const version = format === '1' ? null : fields.get('game');
  const tail = format === '1' ? 4 : 8;
  const seed = /^[0-9]{1,10}$/.test(seedText) ? Number(seedText) : NaN;
  const packed = fromBase64Url(packedText);
  if (!(seed <= 4294967295) || packed === null || packed.length < tail || (format !== '1' && !version)) return cut;
  const body = packed.subarray(0, packed.length - tail);
  const nibbles = [];
  for (const byte of body) nibbles.push(byte >> 4, byte & 0xf);
  const keys = [];
  for (let i = 0; i < nibbles.length; i += 1) {
    if (nibbles[i] !== ESCAPE) {
      keys.push(KEY_NIBBLES.charCodeAt(nibbles[i]));
    } else if (i === nibbles.length - 1) {
      break; // the padding of an odd count
    } else if (i + 2 < nibbles.length) {
      keys.push((nibbles[i + 1] << 4) | nibbles[i + 2]);
      i += 2;
    } else {
      return cut;
    }
  }
  const bytes = Uint8Array.from(keys);
  const view = new DataView(packed.buffer, packed.byteOffset);
  if (view.getUint32(packed.length - tail) !== fnv1a(seed, bytes, version)) return cut;
  const screen = format === '1' ? null : view.getUint32(packed.length - 4);
  return { seed, keys: bytes, version, screen };
}

// Why a link cannot be played by a page whose game is `ours`, or null.
export function versionRefused(version, ours) {
  if (version === null || version === ours) return null;
  return `${REFUSED}: it was played with game ${version.slice(0, 20)}, and this page plays game ${ours}, ` +
    'which would play another game from its keys.';
}

const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];

// "delve, 14 Dec 2026: victory on floor 25, score 31, 412 turns", for a
// game record of the list (game-record.js) and its date (a time in ms),
// in UTC, as the day's seed is. A victory with `par` (a victory of the
// day's dungeon, par.js) says "score 2301 of par 2275".
export function shareText(game, par = null) {
  const d = new Date(game.ended);
  const date = `${d.getUTCDate()} ${MONTHS[d.getUTCMonth()]} ${d.getUTCFullYear()}`;
  const daily = game.daily ? ' (today\'s dungeon)' : '';
  const ofPar = par !== null && game.ending === 'won' ? ` of par ${par}` : '';
  const turns = `${game.turns} ${game.turns === 1 ? 'turn' : 'turns'}`;
  return `delve, ${date}${daily}: ${endingWords(game)}${ofPar}, ${turns}`;
}
