// The replay's bar: play and pause, the speed, and the slider to any turn,
// for the session `running()` gives (a replay of a recording, or a shared
// game played back from its keys, which only goes forward).
export class ReplayControls {
  constructor(ui, running) {
    this.ui = ui;
    ui.replayPlay.addEventListener('click', () => {
      const s = running();
      if (s === null || !s.setPlaying) return;
      s.setPlaying(!s.playing);
      this.playing(s.playing);
    });
    ui.replaySpeed.addEventListener('change', () => {
      const s = running();
      if (s !== null && s.setPlaying && s.playing) s.setPlaying(true);
    });
    ui.replayTurn.addEventListener('input', () => {
      const s = running();
      if (s !== null && s.moveTo) s.moveTo(Number(ui.replayTurn.value));
    });
  }

  // The time between two turns (or keys) while playing, in ms.
  delay() {
    return Number(this.ui.replaySpeed.value);
  }

  // Shows the bar for a replay of `total` steps (turns, or keys when only
  // forward), playing or not; hides it for null.
  show(total, { playing = true, forwardOnly = false } = {}) {
    const shown = total !== null;
    this.ui.replay.hidden = !shown;
    document.body.classList.toggle('replaying', shown);
    if (!shown) return;
    this.ui.replayTurn.max = String(total);
    this.ui.replayTurn.disabled = forwardOnly;
    this.playing(playing);
  }

  playing(playing) {
    this.ui.replayPlay.textContent = playing ? 'Pause' : 'Play';
  }

  // How far the replay is: `step` of `total`, "key 12 of 40" for keys.
  at(step, total, unit = '') {
    this.ui.replayTurn.value = String(step);
    this.ui.replayTurnShown.textContent = `${unit}${step} of ${total}`;
  }
}
