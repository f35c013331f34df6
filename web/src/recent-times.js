// The last LIMIT times of something that happens again and again (a key
// going down, a screen drawn), for the page's tests and benchmark: however
// long the page stays open, it keeps no more than that.
export class RecentTimes {
  constructor(limit) {
    this.ring = new Float64Array(limit);
    this.count = 0; // how many there have been, kept or not
  }

  push(time) {
    this.ring[this.count % this.ring.length] = time;
    this.count += 1;
  }

  // The latest time, or undefined before the first.
  get last() {
    return this.count === 0 ? undefined : this.ring[(this.count - 1) % this.ring.length];
  }

  // The times kept, oldest first.
  values() {
    const kept = Math.min(this.count, this.ring.length);
    const out = [];
    for (let i = this.count - kept; i < this.count; i += 1) out.push(this.ring[i % this.ring.length]);
    return out;
  }
}
