// What the page's terminal holds: lines of text and a cursor, as a terminal
// of `columns` columns keeps them for what delve writes, plain lines of
// printable characters. No drawing here (terminal.js draws), so this part
// runs under Node's tests as it runs in the page.
//
// A line feed starts a new line at its first column (the game's "\n" is a
// terminal's CR LF once its output is cooked); a carriage return goes back
// to the first column, a backspace one column, a tab to the next multiple of
// eight; a character written past the last column wraps to a new line, as a
// terminal wraps. Other control characters (ESC among them) are not the
// game's and are dropped: no escape sequence is interpreted. The last line
// is the cursor's; the oldest lines are dropped beyond `kept`.
//
// Each line has a number that it keeps for as long as it is kept, counting
// every line there has been: the drawing asks what changed since it last
// drew (`changedFrom`, `first`), and so touches only those lines.
export class TerminalBuffer {
  constructor(columns, kept) {
    this.columns = columns;
    this.kept = kept;
    this.lines = ['']; // the lines kept, oldest first; the last is the cursor's
    this.first = 0; // the number of lines[0]
    this.column = 0; // the cursor's; `columns` when the next character wraps
    this.changedFrom = 0; // the first line's number changed since markDrawn()
    this.decoder = new TextDecoder(); // UTF-8, a character split across writes kept
  }

  // The number of the cursor's line, the last line kept.
  get last() {
    return this.first + this.lines.length - 1;
  }

  write(bytes) {
    this.writeText(this.decoder.decode(bytes, { stream: true }));
  }

  writeText(text) {
    const lines = this.lines;
    let row = lines.length - 1;
    let line = lines[row];
    let column = this.column;
    const changedFrom = this.first + row;
    // Printable characters in runs: one slice of the text for each.
    let at = 0;
    while (at < text.length) {
      const code = text.charCodeAt(at);
      if (isPrintable(code)) {
        let end = at + 1;
        while (end < text.length && isPrintable(text.charCodeAt(end))) end += 1;
        ({ line, column, row } = this.put(text, at, end, line, column, row));
        at = end;
        continue;
      }
      at += 1;
      if (code === 0x0a) {
        lines[row] = line;
        lines.push('');
        row += 1;
        line = '';
        column = 0;
      } else if (code === 0x0d) {
        column = 0;
      } else if (code === 0x08) {
        column = Math.max(0, Math.min(column, this.columns - 1) - 1);
      } else if (code === 0x09) {
        column = Math.min(this.columns - 1, (Math.floor(column / 8) + 1) * 8);
      }
    }
    lines[row] = line;
    this.column = column;
    this.changedFrom = Math.min(this.changedFrom, changedFrom);
    if (lines.length > this.kept) {
      const dropped = lines.length - this.kept;
      lines.splice(0, dropped);
      this.first += dropped;
    }
  }

  // Writes text[from, to), printable characters, at the cursor; returns the
  // cursor's line, column and row after them.
  put(text, from, to, line, column, row) {
    const lines = this.lines;
    let at = from;
    while (at < to) {
      if (column >= this.columns) {
        lines[row] = line;
        lines.push('');
        row += 1;
        line = '';
        column = 0;
      }
      const end = Math.min(to, at + (this.columns - column));
      const run = text.slice(at, end);
      if (column > line.length) line += ' '.repeat(column - line.length);
      line = line.slice(0, column) + run + line.slice(column + run.length);
      column += run.length;
      at = end;
    }
    return { line, column, row };
  }

  // Forgets every line: the terminal as it opened.
  clear() {
    this.first = this.last + 1;
    this.lines = [''];
    this.column = 0;
    this.changedFrom = this.first;
    this.decoder = new TextDecoder();
  }

  // The drawing has caught up with every line.
  markDrawn() {
    this.changedFrom = this.last + 1;
  }

  // The line numbered `number`, or undefined if it is not kept.
  line(number) {
    return this.lines[number - this.first];
  }

  // The cursor's column on its line, at most the last column.
  get cursorColumn() {
    return Math.min(this.column, this.columns - 1);
  }
}

function isPrintable(code) {
  return code >= 0x20 && code !== 0x7f;
}
