// The terminal in its box: the grid stays the game's 78 columns by 24 rows,
// and the text is sized to fit the grid in the box, never the grid to the
// box. The box (.screen) is laid out by the
// page's styles; whenever its size changes (a rotation, a resized window, the
// message growing a line) the terminal is fitted again, and it keeps what it
// shows.
//
// The font goes from 15 CSS px (the desktop page's) down to 12. Where even
// 12 is too large (a phone: 78 columns in 360 px take 7 px type), the
// terminal is drawn at 12 px and scaled down as a whole: a browser set to a
// minimum font size would otherwise enlarge small text and push the map's
// last columns off the screen, and a new scale costs no new drawing.

export const COLUMNS = 78; // the map's 78 columns; the status line is shorter
export const ROWS = 24; // the 22 map rows, the status line, and the cursor's row
export const FONT_MAX = 15;
export const FONT_MIN = 12; // drawn; smaller is this, scaled
const FONT_STEP = 0.25;
// A cell of the monospace fonts the page asks for, in ems: a first guess,
// which fitTerminal checks against the drawn grid.
const CELL_EMS = { width: 0.602, height: 1.17 };

// The largest font size, in steps of FONT_STEP from FONT_MIN to FONT_MAX, at
// which a grid whose cells measure `cell` at `fontSize` would fit in `room`.
export function fitFont(room, cell, fontSize) {
  const scale = Math.min(room.width / (COLUMNS * cell.width), room.height / (ROWS * cell.height));
  const size = Math.floor((fontSize * scale) / FONT_STEP) * FONT_STEP;
  return Math.max(FONT_MIN, Math.min(FONT_MAX, size));
}

// The room for the terminal's cells in `box`: its content box, less the
// padding and border of `frame`, the element the terminal is in.
function roomIn(box, frame) {
  const px = (style, name) => parseFloat(style.getPropertyValue(name)) || 0;
  const outer = getComputedStyle(box);
  const inner = getComputedStyle(frame);
  const across = (style, side) => px(style, `padding-${side}`) + px(style, `border-${side}-width`);
  return {
    width: box.clientWidth - px(outer, 'padding-left') - px(outer, 'padding-right') -
      across(inner, 'left') - across(inner, 'right'),
    height: box.clientHeight - px(outer, 'padding-top') - px(outer, 'padding-bottom') -
      across(inner, 'top') - across(inner, 'bottom'),
  };
}

// The font size to open the terminal with, before it can be measured.
export function firstFontSize(box, frame) {
  const room = roomIn(box, frame);
  return fitFont(room, CELL_EMS, 1);
}

// The size the terminal's cells take, unscaled: its element, which the
// page's styles size in ems of its font (with its scrollbar, if it has one
// that takes room).
function gridSize(term) {
  return { width: term.element.offsetWidth, height: term.element.offsetHeight };
}

// Sets the terminal's font, and its scale if 12 px is too large, so that
// its grid takes as much of `box` as it can.
export function fitTerminal(term, box) {
  const frame = term.element.parentElement;
  const room = roomIn(box, frame);
  if (room.width <= 0 || room.height <= 0 || term.element.offsetWidth === 0) return undefined; // not laid out (hidden)
  const fits = () => {
    const grid = gridSize(term);
    return grid.width <= room.width + 0.01 && grid.height <= room.height + 0.01;
  };
  const measured = gridSize(term);
  const cell = { width: measured.width / COLUMNS, height: measured.height / ROWS };
  let size = fitFont(room, cell, term.fontSize);
  if (size !== term.fontSize) term.setFontSize(size);
  // Cells are rounded to device pixels: the guess may be a step off.
  while (!fits() && size > FONT_MIN) {
    size -= FONT_STEP;
    term.setFontSize(size);
  }
  while (fits() && size < FONT_MAX) {
    term.setFontSize(size + FONT_STEP);
    if (!fits()) {
      term.setFontSize(size);
      break;
    }
    size += FONT_STEP;
  }
  // Smaller than the smallest font: the whole grid scaled, the frame around
  // it taking the scaled size.
  const grid = gridSize(term);
  const scale = Math.min(1, room.width / grid.width, room.height / grid.height);
  if (scale < 1) {
    term.element.style.transformOrigin = '0 0';
    term.element.style.transform = `scale(${scale})`;
    frame.style.width = `${grid.width * scale}px`;
    frame.style.height = `${grid.height * scale}px`;
  } else {
    term.element.style.transform = '';
    frame.style.width = '';
    frame.style.height = '';
  }
  return scale;
}

// Fits the terminal now and whenever its box changes size; `fitted` hears
// of each new scale. Returns a function that fits it again at once (when it
// is shown again in a box of the same size).
export function keepFitted(term, box, fitted = () => {}) {
  let last = '';
  const refit = (force = false) => {
    const key = `${box.clientWidth}x${box.clientHeight}`;
    if (key === last && !force) return;
    const scale = fitTerminal(term, box);
    if (scale === undefined) return; // hidden: fitted once shown
    last = key;
    fitted(scale);
  };
  refit();
  new ResizeObserver(() => refit()).observe(box);
  return () => refit(true);
}
