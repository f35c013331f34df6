// The start of a session on the page, the same for a game, a replay and a
// shared game: the session made on the module, the page made ready for it
// (its heading, the replay's bar, the message, a clear terminal), and a
// failure told in words: the module that could not load, or that failed
// under the session (then not used again, and a game left to go on with).

export class SessionStarter {
  // `page`: sessions (sessions.js), replayBar (replay-controls.js), say(text,
  // kind), heading(text, seed) (the line at the top and the seed Copy link
  // copies, null for none), clear() (the terminal), hideNotes() (Share and
  // Go on, which belong to the game before), failed(error, session) (the
  // module failed under a session: a new one for the next).
  constructor(page) {
    this.page = page;
  }

  // Starts what `begin(module)` makes: { session, run }, with `heading` and
  // `seed` at the top (or the ones `begin` returns, when it chooses them), the replay's bar for `replay` ({ total, playing,
  // forwardOnly }, or null for none) and `message`. Resolves to { session,
  // value } once run() gives its value, or to null when a newer start took
  // over or it failed (said on the page).
  async start({ heading, seed = null, replay = null, message = '', begin }) {
    const page = this.page;
    let session = null;
    const begun = page.sessions.start((module) => {
      const made = begin(module);
      session = made.session;
      page.replayBar.show(replay && replay.total, replay || {});
      page.heading(made.heading || heading, made.seed !== undefined ? made.seed : seed);
      page.hideNotes();
      page.say(message);
      page.clear();
      return made;
    });
    try {
      const result = await begun;
      return result === null ? null : { session, value: result.value };
    } catch (error) {
      if (session === null) {
        page.say(`The game could not be loaded: ${error}`, 'error');
      } else {
        page.replayBar.show(null);
        page.sessions.discardModule();
        if (page.sessions.current(session.token)) page.failed(error, session);
      }
      return null;
    }
  }
}
