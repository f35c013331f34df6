// The on-screen keypad: a tap (or a click, or Enter on a focused key) is one
// move, given to `press(bytes)`; it shows the key pressed on every browser
// and vibrates 10 ms where the device can, unless `vibrate` (a checkbox,
// remembered) is off. A long press selects nothing and opens no menu.
import { remember, remembered } from './settings.js';

export function keypad(element, vibrate, press) {
  element.addEventListener('click', (event) => {
    const button = event.target.closest('button[data-key]');
    if (button) press(Uint8Array.of(button.dataset.key.charCodeAt(0)));
  });
  element.addEventListener('pointerdown', (event) => {
    const button = event.target.closest('button[data-key]');
    if (!button) return;
    button.classList.add('pressed');
    if (vibrate.checked && navigator.vibrate) navigator.vibrate(10);
  });
  for (const end of ['pointerup', 'pointercancel', 'pointerleave']) {
    element.addEventListener(end, (event) => {
      const button = event.target.closest('button[data-key]');
      if (button) setTimeout(() => button.classList.remove('pressed'), 80);
    });
  }
  element.addEventListener('contextmenu', (event) => event.preventDefault());
  vibrate.checked = remembered('vibrate') !== 'off';
  vibrate.addEventListener('change', () => remember('vibrate', vibrate.checked ? 'on' : 'off'));
}
