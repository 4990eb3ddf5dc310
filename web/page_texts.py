#!/usr/bin/python3
"""The page's own words in index.html, as a gettext template for scripts/update-pot: the text of
each element marked `data-i18n` (its English text is the key) and each attribute named by
`data-i18n-attr` ("aria-label", "content"). app.js looks up the same texts, whitespace collapsed
as here, once the page's language is known.

Usage: web/page_texts.py web/site/index.html OUTPUT.pot
"""

import html.parser
import sys

import polib


def collapse(text):
    """The text as the catalogue holds it: runs of white space as one space, none at the ends
    (app.js's key() does the same)."""
    return " ".join(text.split())


class _PageTexts(html.parser.HTMLParser):
    """Collects the marked texts in the order the page has them."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.texts = []
        self._open = []  # [tag, depth at which it opened, text so far] of marked elements
        self._depth = 0

    def handle_starttag(self, tag, attrs):
        attributes = dict(attrs)
        for name in (attributes.get("data-i18n-attr") or "").split():
            if attributes.get(name):
                self.texts.append(collapse(attributes[name]))
        if tag in _VOID:
            return
        self._depth += 1
        if "data-i18n" in attributes:
            self._open.append([tag, self._depth, []])

    def handle_endtag(self, tag):
        if tag in _VOID:
            return
        if self._open and self._open[-1][0] == tag and self._open[-1][1] == self._depth:
            _, _, parts = self._open.pop()
            self.texts.append(collapse("".join(parts)))
        self._depth -= 1

    def handle_data(self, data):
        for marked in self._open:
            marked[2].append(data)


# Elements without an end tag: they never hold a marked text.
_VOID = {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "source",
         "track", "wbr"}


def main(page, output):
    parser = _PageTexts()
    with open(page, encoding="utf-8") as source:
        parser.feed(source.read())
    parser.close()
    template = polib.POFile()
    template.metadata = {"Content-Type": "text/plain; charset=UTF-8"}
    seen = set()
    for text in parser.texts:
        if not text or text in seen:
            continue
        seen.add(text)
        # Every text is qt-format, as scripts/update-pot marks the others: msgfmt --check
        # then catches a translation that loses or adds a %1.
        template.append(polib.POEntry(msgid=text, msgstr="", occurrences=[(page, "")],
                                      flags=["qt-format"]))
    template.save(output)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: page_texts.py PAGE.html OUTPUT.pot")
    main(sys.argv[1], sys.argv[2])
