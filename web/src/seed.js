// Which dice a game in the page is seeded with, from the address:
//   (none)       the clock, as delve does
//   ?seed=N      N, a whole number from 0 to 4294967295
//   ?seed=daily  today's date in UTC as the number YYYYMMDD, so that everyone
//                who plays that day meets the same floors

export const SEED_MAX = 4294967295;

// The day's seed for a time (a Date): its date in UTC as the number
// YYYYMMDD, 2025-03-07 is 20250307. `delve-lab play --daily DATE` computes
// the same (lab/commands/play.cpp).
export function dailySeed(now) {
  return now.getUTCFullYear() * 10000 + (now.getUTCMonth() + 1) * 100 + now.getUTCDate();
}

// Reads the seed parameter of a query string ("?seed=12"). Returns
// { kind: 'clock' }, { kind: 'fixed', seed }, { kind: 'daily', seed } or
// { kind: 'error', message }.
export function chooseSeed(search, now) {
  const params = new URLSearchParams(search);
  if (!params.has('seed')) return { kind: 'clock' };
  const values = params.getAll('seed');
  const text = values[0];
  if (values.length > 1) {
    return { kind: 'error', message: 'The address gives the seed more than once: give it once.' };
  }
  if (text === 'daily') return { kind: 'daily', seed: dailySeed(now) };
  // Digits only (no sign, no spaces, no exponent), and no more of them than
  // the largest seed has, after any leading zeros.
  if (/^[0-9]+$/.test(text) && text.replace(/^0+(?=.)/, '').length <= 10 && Number(text) <= SEED_MAX) {
    return { kind: 'fixed', seed: Number(text) };
  }
  const shown = text.length > 40 ? `${text.slice(0, 40)}...` : text;
  return {
    kind: 'error',
    message: `The seed "${shown}" in the address is not a whole number from 0 to ${SEED_MAX}, ` +
      'nor "daily". Play with ?seed=123, ?seed=daily, or no seed for one from the clock.',
  };
}
