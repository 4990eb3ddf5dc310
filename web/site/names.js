// Texts that hold names (a file's, a device's) put into the page with each name in a <bdi>, so
// that a name's own direction marks (a U+202E in a file name) never reorder the words around it.
// Texts are joined as they are: no replacement patterns, so a "$" in a name stays itself.

// The first of `names` found in `text` from `from` on (the longest where two start together).
function firstName(text, names, from) {
  let found = null;
  for (const name of names) {
    const at = text.indexOf(name, from);
    if (at < 0) continue;
    if (!found || at < found.at || (at === found.at && name.length > found.name.length)) {
      found = { at, name };
    }
  }
  return found;
}

// Sets `element`'s content to `text`, each occurrence of one of `names` isolated.
export function showWithNames(element, text, names) {
  const wanted = names.filter(Boolean);
  const nodes = [];
  let from = 0;
  for (let found = firstName(text, wanted, from); found; found = firstName(text, wanted, from)) {
    if (found.at > from) nodes.push(document.createTextNode(text.slice(from, found.at)));
    const isolated = document.createElement('bdi');
    isolated.textContent = found.name;
    nodes.push(isolated);
    from = found.at + found.name.length;
  }
  if (from < text.length) nodes.push(document.createTextNode(text.slice(from)));
  element.replaceChildren(...nodes);
}
