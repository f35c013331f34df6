// The player's small choices (the close view or the whole floor, vibrating
// on a tap), remembered in localStorage where the browser allows it: with
// storage switched off, reading it throws, and the page goes on with the
// defaults.
export function remembered(name) {
  try {
    return window.localStorage.getItem(`delve-${name}`);
  } catch {
    return null;
  }
}

export function remember(name, value) {
  try {
    window.localStorage.setItem(`delve-${name}`, value);
  } catch {
    // not remembered: the choice holds for this visit
  }
}
