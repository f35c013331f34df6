// What a screen reader hears with Screen reader on: each screen's lines that
// are not the floor's (the status line, "you gain level", the ending), read
// out as they come in a polite live region, the status line in words. The
// floor itself is text in the page for a screen reader to read at will.
import { STATUS_LINE } from './game-record.js';
import { COLUMNS } from './layout.js';

// "4F L9 E*********+" in words: "floor 4, life 9, energy over 95". One '*'
// is ten energy, then '+' for more than five beyond them, '-' for five or
// fewer. Any other line is read as it is.
export function spokenLine(line) {
  const status = STATUS_LINE.exec(line.trim());
  if (!status) return line.trim();
  const tens = status[3].length * 10;
  const energy = status[4] === '+' ? `over ${tens + 5}` : tens === 0 ? '5 or less' : `${tens} to ${tens + 5}`;
  return `floor ${status[1]}, life ${status[2]}, energy ${energy}`;
}

export class Announcer {
  // `term` the terminal, `region` the live region, `on()` whether to speak.
  constructor(term, region, on) {
    this.term = term;
    this.region = region;
    this.on = on;
    this.next = 0; // the number of the first line not read out yet
    term.onDrawn(() => this.drawn());
  }

  // After the terminal was cleared: nothing of it is left to read.
  reset() {
    this.next = this.term.buffer.first;
  }

  clear() {
    this.region.textContent = '';
  }

  drawn() {
    const buffer = this.term.buffer;
    if (!this.on()) {
      this.next = buffer.last;
      return;
    }
    const said = [];
    for (let n = Math.max(this.next, buffer.first); n <= buffer.last; n += 1) {
      const line = buffer.line(n);
      if (line.trim() !== '' && line.length < COLUMNS) said.push(spokenLine(line));
    }
    // The cursor's line is read out when it holds text ("your score:N", which
    // ends the game with no line end), and not again.
    this.next = buffer.line(buffer.last) === '' ? buffer.last : buffer.last + 1;
    if (said.length > 0) this.region.textContent = said.join('. ');
  }
}
