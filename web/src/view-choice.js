// Which view of the floor a phone shows: the close view (the floor around
// @, close-view.js) or the whole floor (the terminal). Upright, and sideways
// on a phone too short for the whole floor's text to read (under 480 CSS px
// high: 9 px type at 640 by 360), the close view, unless the player asked
// for the whole floor; the choice is remembered. Elsewhere the whole floor.
import { CloseView } from './close-view.js';
import { remember, remembered } from './settings.js';

export const CLOSE_VIEW_MEDIA = '(pointer: coarse) and (orientation: portrait), ' +
  '(pointer: coarse) and (orientation: landscape) and (max-height: 480px)';

export class ViewChoice {
  // `toggle` the button between the two, `close` the close view's box,
  // `term` the terminal, `refit()` fits the terminal again once shown.
  constructor({ toggle, close }, term, refit) {
    this.toggle = toggle;
    this.refit = refit;
    this.wholeFloor = remembered('view') === 'whole';
    this.small = window.matchMedia(CLOSE_VIEW_MEDIA);
    this.closeView = new CloseView(close, term, () => this.closeShown());
    toggle.addEventListener('click', () => {
      this.wholeFloor = !this.wholeFloor;
      remember('view', this.wholeFloor ? 'whole' : 'close');
      this.show();
    });
    this.small.addEventListener('change', () => this.show());
  }

  closeShown() {
    return this.small.matches && !this.wholeFloor;
  }

  show() {
    const close = this.closeShown();
    document.body.classList.toggle('close-view', close);
    document.body.classList.toggle('view-choice', this.small.matches);
    this.toggle.textContent = close ? 'Whole floor' : 'Close view';
    this.toggle.setAttribute('aria-pressed', String(!close));
    if (close) this.closeView.draw();
    else this.refit();
  }
}
