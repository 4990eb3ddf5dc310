// The page's core knows no system: the page passes navigator.languages to ChooseLanguage itself.
#include "i18n/language.h"

namespace bravik::i18n {

LanguageSources SystemLanguageSources() { return {}; }

}  // namespace bravik::i18n
