// The page's Content-Security-Policy allows styles from its own files only
// (style-src 'self'): no <style> element, no style="" attribute. xterm.js
// computes a few rules when a terminal opens (the theme's colours, the font,
// the cell size) and writes them into <style> elements it creates, which that
// policy refuses. While the terminal opens, its <style> elements are made
// constructed style sheets instead: the same rules, from this page's own
// script, applied through the CSS object model as xterm.js's element.style
// settings already are, and no style markup in the document.
//
// Only the rules xterm.js writes go this way; nothing read from a recording
// or the address ever becomes a rule.

function heldStyleElement(doc) {
  const sheet = new CSSStyleSheet();
  doc.adoptedStyleSheets = [...doc.adoptedStyleSheets, sheet];
  // An inert element in the <style>'s place, whose text is the sheet's rules.
  const holder = doc.createElement('template');
  holder.dataset.xtermStyles = '';
  let rules = '';
  Object.defineProperty(holder, 'textContent', {
    get: () => rules,
    set: (text) => {
      rules = String(text);
      sheet.replaceSync(rules);
    },
  });
  const remove = holder.remove.bind(holder);
  holder.remove = () => {
    doc.adoptedStyleSheets = doc.adoptedStyleSheets.filter((s) => s !== sheet);
    remove();
  };
  return holder;
}

// Opens `terminal` in `parent` with its computed rules held as above.
export function openTerminal(terminal, parent) {
  const doc = parent.ownerDocument;
  const createElement = doc.createElement;
  doc.createElement = function (tag, options) {
    if (String(tag).toLowerCase() === 'style') return heldStyleElement(doc);
    return createElement.call(doc, tag, options);
  };
  try {
    terminal.open(parent);
  } finally {
    doc.createElement = createElement;
  }
}
