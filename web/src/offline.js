// Once visited, the page and the game load and play with no network: the
// service worker (sw.js, made by the build) keeps every file of the site.
// A new build fetched in the background waits until the player reloads:
// `notice` ("a new version is ready") shows with its Reload button, which
// lets the new version take over and loads the page again from it.
export function keepOffline(notice, reload) {
  if (!('serviceWorker' in navigator)) return;
  let asked = false;
  const ready = (worker) => {
    notice.hidden = false;
    reload.onclick = () => {
      asked = true;
      reload.disabled = true;
      if (worker.state === 'activated') window.location.reload();
      else worker.postMessage('take over');
    };
  };
  const watch = (registration) => {
    if (registration.waiting && navigator.serviceWorker.controller) ready(registration.waiting);
    registration.addEventListener('updatefound', () => {
      const worker = registration.installing;
      worker.addEventListener('statechange', () => {
        if (worker.state === 'installed' && navigator.serviceWorker.controller) ready(worker);
      });
    });
  };
  navigator.serviceWorker.addEventListener('controllerchange', () => {
    // The page that asked for the new version reloads for it; another tab
    // (its files all loaded from the old build) is told it is ready.
    if (asked) window.location.reload();
    else if (hadController) ready(navigator.serviceWorker.controller);
  });
  const hadController = navigator.serviceWorker.controller !== null;
  navigator.serviceWorker.register('sw.js').then(watch, (error) => {
    console.info(`delve: the page will not play offline: ${error}`);
  });
}
