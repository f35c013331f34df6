// The page's terminal: the lines delve writes, drawn as plain text in the
// page, and the keys pressed on it turned into the bytes a terminal sends.
//
// The game writes plain lines of printable ASCII, so a terminal emulator is
// far more than the page needs. The lines are kept by a TerminalBuffer; each
// is one <div> of text in `element`'s rows, so that the browser selects,
// copies, searches and reads them to a screen reader as any text. Only the
// lines written since the last drawing are touched, once a task (the game
// writes a whole screen before it waits for its next key).
//
// `element` is the scroller: it shows `rows` lines of `columns` characters
// (its size is the page's styles', in ems of the font set here), keeps the
// last lines at its foot as new ones come (a column-reverse box does that
// with no script), and scrolls back with the wheel, a touch, or Shift+Page
// Up/Down. It takes the keys when focused: each key's bytes, and a paste's,
// go to `onData`, with { repeat } for a key held down.
import { TerminalBuffer } from './terminal-buffer.js';
import { keyText } from './terminal-keys.js';

const encoder = new TextEncoder();

export class Terminal {
  constructor(element, { columns, rows, scrollback, fontSize }) {
    this.element = element;
    this.columns = columns;
    this.rows = rows;
    this.buffer = new TerminalBuffer(columns, rows + scrollback);
    this.lines = element.querySelector('.rows'); // one <div> per line kept
    this.nodes = []; // the text of each line's <div>, the first numbered `drawnFirst`
    this.drawnFirst = 0;
    this.cursor = document.createElement('span');
    this.cursor.className = 'cursor';
    this.pending = false; // written, not drawn yet
    this.framePending = false;
    this.drawnListeners = [];
    this.frameListeners = [];
    this.dataListeners = [];
    this.mac = /Mac|iPhone|iPad/.test(navigator.platform);
    this.setFontSize(fontSize);
    element.addEventListener('keydown', (event) => this.keyDown(event));
    element.addEventListener('paste', (event) => this.paste(event));
    this.drawCursorLine();
  }

  get fontSize() {
    return this.size;
  }

  // Through the CSS object model, which the page's policy allows.
  setFontSize(size) {
    this.size = size;
    this.element.style.fontSize = `${size}px`;
  }

  // `listener(from)` after each drawing, `from` the number of the first
  // line drawn anew; `frame()` once the frame that shows it begins.
  onDrawn(listener) {
    this.drawnListeners.push(listener);
  }

  onFrame(listener) {
    this.frameListeners.push(listener);
  }

  onData(listener) {
    this.dataListeners.push(listener);
  }

  write(bytes) {
    this.buffer.write(bytes);
    this.schedule();
  }

  // Forgets every line kept: the terminal as it opened.
  clear() {
    this.buffer.clear();
    this.schedule();
  }

  focus() {
    this.element.focus({ preventScroll: true });
  }

  schedule() {
    if (this.pending) return;
    this.pending = true;
    queueMicrotask(() => this.draw());
  }

  // Brings the page's lines up to the buffer's, if anything was written.
  draw() {
    if (!this.pending) return;
    this.pending = false;
    const buffer = this.buffer;
    const from = Math.max(buffer.changedFrom, buffer.first);
    // Lines no longer kept (all of them after a clear) go first.
    const gone = Math.min(this.nodes.length, buffer.first - this.drawnFirst);
    if (gone > 0) {
      if (gone === this.nodes.length) {
        this.lines.replaceChildren();
      } else {
        for (let i = 0; i < gone; i += 1) this.nodes[i].parentNode.remove();
      }
      this.nodes.splice(0, gone);
      this.drawnFirst += gone;
    }
    if (this.nodes.length === 0) this.drawnFirst = buffer.first;
    // The lines written, each its own <div>; the cursor's line is drawn
    // around the cursor, and the line it leaves gets its text back whole.
    const added = document.createDocumentFragment();
    for (let number = Math.min(from, this.drawnFirst + this.nodes.length); number <= buffer.last; number += 1) {
      const at = number - this.drawnFirst;
      const text = number === buffer.last ? '' : buffer.line(number);
      if (at < this.nodes.length) {
        const node = this.nodes[at];
        if (node.nextSibling !== null || node.data !== text) {
          node.parentNode.replaceChildren(node);
          node.data = text;
        }
      } else {
        const row = document.createElement('div');
        const node = document.createTextNode(text);
        row.append(node);
        added.append(row);
        this.nodes.push(node);
      }
    }
    this.lines.append(added);
    this.drawCursorLine();
    buffer.markDrawn();
    for (const listener of this.drawnListeners) listener(from);
    if (!this.framePending && this.frameListeners.length > 0) {
      this.framePending = true;
      requestAnimationFrame(() => {
        this.framePending = false;
        for (const listener of this.frameListeners) listener();
      });
    }
  }

  // The cursor's line: its text before the cursor, the cursor over the
  // character under it (or a space), and the rest.
  drawCursorLine() {
    const buffer = this.buffer;
    const node = this.nodes[buffer.last - this.drawnFirst];
    if (node === undefined) return;
    const line = buffer.line(buffer.last);
    const column = buffer.cursorColumn;
    node.data = line.slice(0, column);
    this.cursor.textContent = line[column] ?? ' ';
    const row = node.parentNode;
    if (this.cursor.parentNode !== row || this.cursor.previousSibling !== node) row.append(this.cursor);
    const rest = line.slice(column + 1);
    if (this.cursor.nextSibling === null) this.cursor.after(rest);
    else this.cursor.nextSibling.data = rest;
  }

  // `options.repeat`: the key is held down and this is its auto-repeat.
  send(text, options = {}) {
    const bytes = encoder.encode(text);
    for (const listener of this.dataListeners) listener(bytes, options);
  }

  // Back at the last lines, where the game's screen is.
  scrollToEnd() {
    if (this.element.scrollTop !== 0) this.element.scrollTop = 0;
  }

  keyDown(event) {
    if (event.isComposing) return;
    // Shift+Page Up and Down scroll back and forth, as in a terminal.
    if (event.shiftKey && !event.ctrlKey && !event.altKey && !event.metaKey &&
        (event.key === 'PageUp' || event.key === 'PageDown')) {
      event.preventDefault();
      const page = this.element.clientHeight - 2 * (this.element.clientHeight / this.rows);
      this.element.scrollBy(0, event.key === 'PageUp' ? -page : page);
      return;
    }
    // Ctrl+C copies the text selected, if there is any, as a browser does.
    if (event.ctrlKey && !event.shiftKey && !event.altKey && event.key.toLowerCase() === 'c' &&
        !document.getSelection().isCollapsed) {
      return;
    }
    const text = keyText(event, { mac: this.mac });
    if (text === null) return;
    event.preventDefault();
    this.scrollToEnd();
    this.send(text, { repeat: event.repeat });
  }

  // A paste is typed: its text's bytes, each line break a carriage return
  // as a terminal sends it.
  paste(event) {
    event.preventDefault();
    const text = event.clipboardData ? event.clipboardData.getData('text/plain') : '';
    if (text === '') return;
    this.scrollToEnd();
    this.send(text.replace(/\r?\n/g, '\r'));
  }

  // Every line kept, oldest first, and at least a screenful, as a terminal
  // of `rows` rows shows them; trailing spaces left out.
  text() {
    const buffer = this.buffer;
    const out = [];
    for (let n = buffer.first; n <= buffer.last; n += 1) out.push(buffer.line(n).replace(/ +$/, ''));
    while (out.length < this.rows) out.push('');
    return out;
  }
}
