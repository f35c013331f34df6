// The terminal in its box: the grid stays the game's 78 columns by 24 rows,
// and the font is sized to fit the grid in the box, never the grid to the
// box (as xterm.js's fit addon would). The box (.screen) is laid out by the
// page's styles; whenever its size changes (a rotation, a resized window, the
// message growing a line) the font is fitted again, and the terminal keeps
// what it shows.

export const COLUMNS = 78; // the map's 78 columns; the status line is shorter
export const ROWS = 24; // the 22 map rows, the status line, and the cursor's row
export const FONT_MAX = 15; // the desktop page's size
export const FONT_MIN = 4;
const FONT_STEP = 0.25;

// The largest font size, in steps of FONT_STEP and from FONT_MIN to FONT_MAX,
// at which a grid whose cells measure `cell` at `fontSize` would fit in
// `room`. Cells grow with the font, but xterm.js rounds them to device
// pixels: fitFont is a first guess that fitTerminal checks and corrects.
export function fitFont(room, cell, fontSize) {
  const scale = Math.min(room.width / (COLUMNS * cell.width), room.height / (ROWS * cell.height));
  const size = Math.floor((fontSize * scale) / FONT_STEP) * FONT_STEP;
  return Math.max(FONT_MIN, Math.min(FONT_MAX, size));
}

// The room for the terminal's cells in `box`: its content box, less the
// padding and border of the element the terminal is in.
function roomIn(box, parent) {
  const px = (style, name) => parseFloat(style.getPropertyValue(name)) || 0;
  const outer = getComputedStyle(box);
  const inner = getComputedStyle(parent);
  const across = (style, side) => px(style, `padding-${side}`) + px(style, `border-${side}-width`);
  return {
    width: box.clientWidth - px(outer, 'padding-left') - px(outer, 'padding-right') -
      across(inner, 'left') - across(inner, 'right'),
    height: box.clientHeight - px(outer, 'padding-top') - px(outer, 'padding-bottom') -
      across(inner, 'top') - across(inner, 'bottom'),
  };
}

// The size the terminal takes: its screen, which xterm.js sizes to its cells.
function gridSize(term) {
  const screen = term.element.querySelector('.xterm-screen');
  const rect = screen.getBoundingClientRect();
  return { width: rect.width, height: rect.height };
}

// Sets the terminal's font to the largest size whose grid fits in `box`.
export function fitTerminal(term, box) {
  const room = roomIn(box, term.element.parentElement);
  if (room.width <= 0 || room.height <= 0) return; // not laid out (hidden)
  const fits = () => {
    const grid = gridSize(term);
    return grid.width <= room.width + 0.01 && grid.height <= room.height + 0.01;
  };
  const measured = gridSize(term);
  const cell = { width: measured.width / term.cols, height: measured.height / term.rows };
  let size = fitFont(room, cell, term.options.fontSize);
  if (size !== term.options.fontSize) term.options.fontSize = size;
  // Rounding may leave it a step too large, or a step short of the best.
  while (!fits() && size > FONT_MIN) {
    size -= FONT_STEP;
    term.options.fontSize = size;
  }
  while (size < FONT_MAX) {
    term.options.fontSize = size + FONT_STEP;
    if (!fits()) {
      term.options.fontSize = size;
      break;
    }
    size += FONT_STEP;
  }
}

// Fits the terminal now and whenever its box changes size.
export function keepFitted(term, box) {
  let last = '';
  const refit = () => {
    const key = `${box.clientWidth}x${box.clientHeight}`;
    if (key === last) return;
    last = key;
    fitTerminal(term, box);
  };
  refit();
  new ResizeObserver(refit).observe(box);
}
