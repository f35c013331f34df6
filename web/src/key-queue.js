// The bytes typed or pasted that the game has not read yet, in order. A
// paste of any size is one more chunk, never spread into arguments, and each
// byte is taken from the front without moving the rest.
export class KeyQueue {
  constructor() {
    this.chunks = [];
    this.at = 0; // the next byte's place in chunks[0]
  }

  get empty() {
    return this.chunks.length === 0;
  }

  push(bytes) {
    if (bytes.length > 0) this.chunks.push(bytes);
  }

  // The next byte, or undefined when none is waiting.
  shift() {
    const chunk = this.chunks[0];
    if (chunk === undefined) return undefined;
    const byte = chunk[this.at];
    this.at += 1;
    if (this.at === chunk.length) {
      this.chunks.shift();
      this.at = 0;
    }
    return byte;
  }

  clear() {
    this.chunks = [];
    this.at = 0;
  }
}
