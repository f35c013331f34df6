// A game to share: a short text of how it ended, and a link that replays it
// in any browser with no server, the seed and the keys packed into the
// address's fragment (which browsers never send to a server):
//
//   https://.../#play=1.SEED.PACKED
//
// PACKED is base64url of: the keys, two to a byte, each a nibble of
// KEY_NIBBLES ('1' to '9' the moves, '0', and four common others), with
// 0xF before the two nibbles of any other byte, and a last 0xF to pad an
// odd count; then four bytes of a check (FNV-1a of the seed and keys), so that
// a link cut short or mistyped is refused rather than replayed as another
// game.

const KEY_NIBBLES = '0123456789x\r\x1b \n';
const ESCAPE = 0xf;
const VERSION = '1';
const FIELD = 'play';

function fnv1a(seed, keys) {
  let hash = 0x811c9dc5;
  const mix = (byte) => {
    hash ^= byte;
    hash = Math.imul(hash, 0x01000193) >>> 0;
  };
  for (const byte of new TextEncoder().encode(String(seed))) mix(byte);
  mix(0);
  for (const byte of keys) mix(byte);
  return hash >>> 0;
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

// The fragment ("play=1.3.AbC") for a seed and the keys its game read.
export function encodeGame(seed, keys) {
  const nibbles = [];
  for (const byte of keys) {
    const at = KEY_NIBBLES.indexOf(String.fromCharCode(byte));
    if (at >= 0) nibbles.push(at);
    else nibbles.push(ESCAPE, byte >> 4, byte & 0xf);
  }
  if (nibbles.length % 2 === 1) nibbles.push(ESCAPE);
  const packed = new Uint8Array(nibbles.length / 2 + 4);
  for (let i = 0; i < nibbles.length; i += 2) packed[i / 2] = (nibbles[i] << 4) | nibbles[i + 1];
  new DataView(packed.buffer).setUint32(nibbles.length / 2, fnv1a(seed, keys));
  return `${FIELD}=${VERSION}.${seed}.${toBase64Url(packed)}`;
}

const REFUSED = 'This link does not hold a game this page can replay';

// { seed, keys } from a fragment ("#play=1.3.AbC" or without the '#'), null
// when the fragment holds no game, or { error } saying in words why a link
// to a game cannot be read.
export function decodeGame(fragment) {
  const text = fragment.replace(/^#/, '');
  if (!text.startsWith(`${FIELD}=`)) return null;
  const parts = text.slice(FIELD.length + 1).split('.');
  if (parts.length !== 3) return { error: `${REFUSED}: it is cut short or has been changed.` };
  const [version, seedText, packedText] = parts;
  if (version !== VERSION) {
    return { error: `${REFUSED}: it was made by a newer page (format ${version.slice(0, 10)}).` };
  }
  const seed = /^[0-9]{1,10}$/.test(seedText) ? Number(seedText) : NaN;
  const packed = fromBase64Url(packedText);
  if (!(seed <= 4294967295) || packed === null || packed.length < 4) {
    return { error: `${REFUSED}: it is cut short or has been changed.` };
  }
  const body = packed.subarray(0, packed.length - 4);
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
      return { error: `${REFUSED}: it is cut short or has been changed.` };
    }
  }
  const bytes = Uint8Array.from(keys);
  const check = new DataView(packed.buffer, packed.byteOffset).getUint32(packed.length - 4);
  if (check !== fnv1a(seed, bytes)) return { error: `${REFUSED}: it is cut short or has been changed.` };
  return { seed, keys: bytes };
}

const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];

// "delve, 14 Dec 2026: victory on floor 25, score 31, 412 turns", for a
// game record of the list (game-record.js) and its date (a time in ms).
export function shareText(game) {
  const d = new Date(game.ended);
  const date = `${d.getDate()} ${MONTHS[d.getMonth()]} ${d.getFullYear()}`;
  const daily = game.daily ? ' (today\'s dungeon)' : '';
  const turns = `${game.turns} ${game.turns === 1 ? 'turn' : 'turns'}`;
  const ending = game.ending === 'won'
    ? `victory on floor ${game.floor}, score ${game.score}`
    : `died on floor ${game.floor}`;
  return `delve, ${date}${daily}: ${ending}, ${turns}`;
}
