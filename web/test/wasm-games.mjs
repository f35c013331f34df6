#!/usr/bin/env node
// The WebAssembly build under Node, against the same stored games as the
// native tests:
//   - every tests/golden game (NAME.keys from its seed in games.txt) prints
//     NAME.out byte for byte and ends with the stored status, with the keys
//     given both at once and one at a time after the game has waited;
//   - the recording each of those games leaves replays with the native
//     `delve-lab replay` to the same transcript and status;
//   - every tests/lab/golden/*.rec replays to its .out and .status;
//   - damaged and foreign recordings get the very message the lab gives.
//
// usage: wasm-games.mjs WEB_DIR REPO_DIR DELVE_LAB
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { loadDelve, playGame, replayRecording } from './wasm-module.mjs';

const [webDir, repo, lab] = process.argv.slice(2);
if (!webDir || !repo || !lab) {
  console.error('usage: wasm-games.mjs WEB_DIR REPO_DIR DELVE_LAB');
  process.exit(2);
}
const goldenDir = path.join(repo, 'tests/golden');
const labGoldenDir = path.join(repo, 'tests/lab/golden');
const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'delve-wasm-'));
let failures = 0;
let checks = 0;

function check(ok, what) {
  checks += 1;
  if (!ok) {
    failures += 1;
    console.log(`FAIL: ${what}`);
  }
}

function firstDifference(a, b) {
  const n = Math.min(a.length, b.length);
  for (let i = 0; i < n; i += 1) if (a[i] !== b[i]) return i;
  return n;
}

function sameBytes(got, want, what) {
  const equal = Buffer.compare(Buffer.from(got), Buffer.from(want)) === 0;
  if (!equal) {
    const at = firstDifference(got, want);
    console.log(`${what}: differs at byte ${at} of ${want.length} (got ${got.length})`);
    console.log('  expected:', JSON.stringify(Buffer.from(want).subarray(Math.max(0, at - 60), at + 60).toString('latin1')));
    console.log('  got:     ', JSON.stringify(Buffer.from(got).subarray(Math.max(0, at - 60), at + 60).toString('latin1')));
  }
  check(equal, `${what}: output byte for byte`);
}

function labReplay(file) {
  const run = spawnSync(lab, ['replay', file], { maxBuffer: 1 << 28 });
  return { out: run.stdout, status: run.status, err: run.stderr.toString() };
}

const delve = await loadDelve(webDir);

// Golden games, from their seeds and keys.
let thisVersion = '';
const games = fs.readFileSync(path.join(goldenDir, 'games.txt'), 'utf8')
  .split('\n').map((l) => l.split('#')[0].trim()).filter(Boolean)
  .map((l) => { const [name, seed, status] = l.split(/\s+/); return { name, seed: Number(seed), status: Number(status) }; });
check(games.length >= 4, 'games.txt lists the golden games');
for (const game of games) {
  const keys = fs.readFileSync(path.join(goldenDir, `${game.name}.keys`));
  const want = fs.readFileSync(path.join(goldenDir, `${game.name}.out`));
  for (const pace of ['at once', 'one at a time']) {
    const what = `${game.name} (keys ${pace})`;
    const got = await playGame(delve, game.seed, keys, pace === 'one at a time');
    sameBytes(got.output, want, what);
    check(got.status === game.status, `${what}: status ${got.status}, expected ${game.status}`);
    // The recording the page offers, played back by the lab.
    const file = path.join(tmp, `${game.name}.rec`);
    fs.writeFileSync(file, got.recording);
    thisVersion = got.recording.split(' ')[3];
    check(got.recording.startsWith(`delve-recording 1 game `) && got.recording.includes(` seed ${game.seed}\n`),
      `${what}: the recording's first line names the seed`);
    const back = labReplay(file);
    sameBytes(back.out, want, `${what}: its recording through delve-lab replay`);
    check(back.status === game.status, `${what}: delve-lab replay of its recording ends with ${back.status}, expected ${game.status}`);
  }
  console.log(`${game.name}: ${want.length} bytes and status ${game.status}, recording replayed by the lab`);
}

// The lab's golden recordings, replayed in the WebAssembly build.
const recordings = fs.readdirSync(labGoldenDir).filter((f) => f.endsWith('.rec')).sort();
check(recordings.length >= 3, 'the lab has golden recordings');
for (const file of recordings) {
  const base = path.join(labGoldenDir, file.slice(0, -4));
  const text = fs.readFileSync(path.join(labGoldenDir, file));
  const want = fs.readFileSync(`${base}.out`);
  const wantStatus = Number(fs.readFileSync(`${base}.status`, 'utf8').trim());
  const got = await replayRecording(delve, text, true);
  sameBytes(got.output, want, file);
  check(got.code === wantStatus, `${file}: replay ends with ${got.code}, expected ${wantStatus}`);
  // A recording without its end is noted as the lab notes it.
  const native = labReplay(path.join(labGoldenDir, file));
  const prefix = `delve-lab replay: ${path.join(labGoldenDir, file)}: `;
  const notes = native.err.split('\n').filter(Boolean).map((l) => l.replace(prefix, ''));
  check(JSON.stringify(got.messages) === JSON.stringify(notes),
    `${file}: the page notes ${JSON.stringify(got.messages)}, the lab ${JSON.stringify(notes)}`);
  console.log(`${file}: ${want.length} bytes and status ${wantStatus}`);
}

// Bad recordings: the message the page shows is the lab's, word for word.
const victory = fs.readFileSync(path.join(labGoldenDir, 'victory-97.rec'), 'latin1');
const lines = victory.split('\n');
const damaged = [
  ['empty', ''],
  ['foreign', '<script>alert(1)</script>\n'],
  ['binary', '\u0000\u00ff\u0001PNG\r\n'],
  ['newer format', victory.replace('delve-recording 1 ', 'delve-recording 7 ')],
  ['bad seed', victory.replace(/seed \d+/, 'seed 4294967296')],
  ['cut inside the first line', 'delve-recording 1 ga'],
  ['cut inside a check value', `${lines.slice(0, 4).join('\n')}\n${lines[4].slice(0, -3)}`],
  ['a turn missing', [lines[0], ...lines.slice(2)].join('\n')],
  ['bad key escape', victory.replace(/\n1 (\S+) /, '\n1 \\q ')],
  ['text after the end', `${victory}more\n`],
  ['a changed check value', victory.replace(/^(12 \S+ )\S{8}$/m, '$100000000')],
  ['a changed key', victory.replace(/^(30 )(\d)(\d* \S{8})$/m, (m, a, k, b) => a + (k === '6' ? '4' : '6') + b)],
  ['a changed check value, this game version',
    victory.replace(/game \S+/, `game ${thisVersion}`).replace(/^(40 \S+ )\S{8}$/m, '$1ffffffff')],
];
for (const [what, text] of damaged) {
  const file = path.join(tmp, 'damaged.rec');
  fs.writeFileSync(file, text, 'latin1');
  const native = labReplay(file);
  const got = await replayRecording(delve, Buffer.from(text, 'latin1'), false);
  const prefix = `delve-lab replay: ${file}: `;
  const nativeMessage = native.err.split('\n').filter((l) => l.startsWith(prefix)).map((l) => l.slice(prefix.length));
  check(nativeMessage.length === 1, `${what}: the lab gives one message (got ${JSON.stringify(native.err)})`);
  check(got.messages.length === 1 && got.messages[0] === nativeMessage[0],
    `${what}: the page's message ${JSON.stringify(got.messages)} is the lab's ${JSON.stringify(nativeMessage)}`);
  const outOfSync = nativeMessage[0] !== undefined && nativeMessage[0].startsWith('out of sync at turn ');
  // Nothing is shown from a file that is no recording; up to the turn that
  // differs, everything the lab shows.
  sameBytes(got.output, native.out, `${what}: the screens shown`);
  check(outOfSync || got.output.length === 0, `${what}: nothing shown`);
  check(got.code === (outOfSync ? -3 : -2), `${what}: replay refused with code ${got.code}`);
  console.log(`${what}: ${got.messages[0]}`);
}

fs.rmSync(tmp, { recursive: true, force: true });
console.log(`${checks - failures} of ${checks} checks passed`);
process.exit(failures === 0 ? 0 : 1);
