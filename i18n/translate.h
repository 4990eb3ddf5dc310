// The one lookup every front end shows texts through: English in, the language's text out.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace bravik::i18n {

// The language's text for `english`; `english` itself when the language is "en", unknown, or has
// no translation of it. Never throws for a missing text.
//
// Texts are kept English wherever they are recorded (records, --json, the flash log), so a front
// end often holds a text already filled in ("Written to /dev/hidraw3"). Such a text is translated
// too: each line is looked up whole first; failing that, it is matched against the catalogue's
// templates (%1, %2... standing for any text), the longest fixed part winning, and its values are
// translated in turn when they are texts of the catalogue themselves (a reason inside a
// headline), else kept as they are (paths, numbers, checksums).
std::string Translate(std::string_view language, std::string_view english);

// The language chosen for this process (i18n/language.h), "en" until one is set.
const std::string& CurrentLanguage();
// Sets it; called once at start, before any thread that shows texts.
void SetCurrentLanguage(std::string language);

// Translate(CurrentLanguage(), english).
std::string Tr(std::string_view english);

// `pattern` with each %1, %2... replaced by the matching value, in one pass (a value is never read
// again for more placeholders); a placeholder without a value stays as it is.
std::string FillTemplate(std::string_view pattern, std::initializer_list<std::string_view> values);

}  // namespace bravik::i18n
