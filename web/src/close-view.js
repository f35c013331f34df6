// The close view, for a phone held upright: the part of the floor around @
// at a size that can be read, following @ as it moves, with the status line
// and the messages under it. It is text, as the terminal is, made from the
// terminal's last screen; the whole floor (the terminal) is one tap away.
import { STATUS_LINE } from './game-record.js';
import { COLUMNS } from './layout.js';

export const MAP_ROWS = 22;
export const LINE_MIN = 14; // CSS px: the least line height that reads on a phone
const LINE_MAX = 20;

// The last screen in `lines` (the terminal's, oldest first): its map rows
// (up to 22, above the last status line) and the lines from the status line
// on. Before any status line, the lines are all "after".
export function lastScreen(lines) {
  let status = -1;
  for (let n = lines.length - 1; n >= 0; n -= 1) {
    if (STATUS_LINE.test(lines[n])) {
      status = n;
      break;
    }
  }
  if (status < 0) return { map: [], after: lines.slice(-3) };
  return { map: lines.slice(Math.max(0, status - MAP_ROWS), status), after: lines.slice(status) };
}

// Where a window of `columns` by `rows` cells goes on the map so that @ is
// inside it, as near its middle as the map's edges allow: { left, top }.
export function windowAround(map, columns, rows) {
  let at = null;
  for (let row = 0; row < map.length && at === null; row += 1) {
    const column = map[row].indexOf('@');
    if (column >= 0) at = { row, column };
  }
  const place = (where, size, whole) => Math.max(0, Math.min(whole - size, where - Math.floor(size / 2)));
  if (at === null) return { left: 0, top: 0 };
  return {
    left: place(at.column, columns, COLUMNS),
    top: place(at.row, rows, map.length),
  };
}

// The close view's lines for the terminal's `lines`, in a window of
// `columns` by `rows` map cells: the map's part around @, then the status
// line and what follows it, whole.
export function closeLines(lines, columns, rows) {
  const { map, after } = lastScreen(lines);
  const shown = Math.min(rows, map.length);
  const { left, top } = windowAround(map, columns, shown);
  const part = map.slice(top, top + shown).map((line) => line.padEnd(COLUMNS).slice(left, left + columns));
  return { lines: [...part, ...after.filter((l, i) => i === 0 || l !== '')], left, top };
}

// Draws the close view in `element` (a box of its own that the page's
// styles lay out) from the terminal `term`, on every drawing of it, while
// `shown()`.
export class CloseView {
  constructor(element, term, shown) {
    this.element = element;
    this.term = term;
    this.shown = shown;
    this.rows = element.querySelector('.rows');
    this.size = { columns: COLUMNS, rows: MAP_ROWS, line: LINE_MIN };
    this.window = { left: 0, top: 0 };
    this.sized = '';
    term.onDrawn(() => this.draw());
    new ResizeObserver(() => this.draw()).observe(element);
  }

  // The font and the window for the box's size: lines as tall as the room
  // for the map, its status line and a message allows (at least LINE_MIN),
  // and as many columns as the width takes.
  fit() {
    const width = this.element.clientWidth;
    const height = this.element.clientHeight;
    const key = `${width}x${height}`;
    if (key === this.sized || width === 0 || height === 0) return;
    this.sized = key;
    const line = Math.max(LINE_MIN, Math.min(LINE_MAX, Math.floor((height / (MAP_ROWS + 2)) * 4) / 4));
    this.element.style.fontSize = `${line / 1.2}px`;
    const probe = document.createElement('span');
    probe.textContent = '0'.repeat(20);
    this.rows.replaceChildren(probe);
    const cell = probe.getBoundingClientRect().width / 20 || (line / 1.2) * 0.6;
    this.size = {
      columns: Math.min(COLUMNS, Math.floor((width - 2) / cell)),
      rows: Math.max(1, Math.min(MAP_ROWS, Math.floor(height / line) - 2)),
      line,
    };
  }

  draw() {
    if (!this.shown()) return;
    this.fit();
    const buffer = this.term.buffer;
    const recent = [];
    for (let n = Math.max(buffer.first, buffer.last - 2 * MAP_ROWS); n <= buffer.last; n += 1) {
      recent.push(buffer.line(n).replace(/ +$/, ''));
    }
    const { lines, left, top } = closeLines(recent, this.size.columns, this.size.rows);
    this.window = { left, top, columns: this.size.columns, rows: this.size.rows };
    const rows = lines.map((text) => {
      const row = document.createElement('div');
      row.textContent = text;
      return row;
    });
    this.rows.replaceChildren(...rows);
  }
}
