// On a touch screen the toolbar folds into a menu under the Menu button; a
// tap anywhere else or Escape closes it.
export function foldingMenu(button, toolbar) {
  const close = () => {
    toolbar.classList.remove('open');
    button.setAttribute('aria-expanded', 'false');
  };
  button.addEventListener('click', () => {
    const open = !toolbar.classList.contains('open');
    toolbar.classList.toggle('open', open);
    button.setAttribute('aria-expanded', String(open));
  });
  document.addEventListener('click', (event) => {
    if (!toolbar.contains(event.target) && event.target !== button) close();
  });
  document.addEventListener('keydown', (event) => {
    if (event.key === 'Escape' && toolbar.classList.contains('open')) {
      close();
      button.focus();
    }
  });
  return close;
}
