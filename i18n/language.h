// Which language the operator reads: an override (--language, the page's ?lang=) first, then what
// the system says. Languages are named as the catalogue names them: "de", "zh_CN", or "en".
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace bravik::i18n {

// What a platform knows of the user's language.
struct LanguageSources {
    std::string Override;  // the command line's or the page's choice; "" when none
    // POSIX: the environment, as gettext reads it. LANGUAGE is a colon-separated list of
    // preferences, used unless the locale (LC_ALL, else LC_MESSAGES, else LANG) is "C" or "POSIX".
    std::string Language, LcAll, LcMessages, Lang;
    // Windows' preferred UI languages and the page's navigator.languages, best first
    // ("zh-CN", "de-DE").
    std::vector<std::string> UiLanguages;
};

// The catalogue's name for one language tag ("de_DE.UTF-8", "de-AT", "zh-Hans-CN" -> "de",
// "zh_CN"), "en" for English, or "" when the catalogue has no such language (traditional Chinese
// among them).
std::string MatchLanguage(std::string_view tag);

// The languages there are, for help and errors: "de, zh_CN or en" (the catalogue's, then English).
std::string LanguageList();

// The language to show: the override when it names a language we have; else the first of the
// system's preferences that does; else "en". Pure: the platforms fill the sources.
std::string ChooseLanguage(const LanguageSources& sources);

// This platform's sources (the environment; Windows' UI languages), without an override.
LanguageSources SystemLanguageSources();

// ChooseLanguage of the system's sources with `override`.
std::string SystemLanguage(std::string_view override = {});

}  // namespace bravik::i18n
