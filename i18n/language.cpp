// Choosing the operator's language from the override and the system's preferences.
#include "i18n/language.h"

#include <cctype>

namespace bravik::i18n {
namespace {

bool IsNeutralLocale(std::string_view locale) {
    return locale == "C" || locale == "POSIX" || locale.starts_with("C.");
}

std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

}  // namespace

std::string MatchLanguage(std::string_view tag) {
    // The codeset and modifier ("de_DE.UTF-8@euro") say nothing of the language.
    tag = tag.substr(0, tag.find_first_of(".@"));
    const std::size_t end = tag.find_first_of("_-");
    const std::string language = Lower(tag.substr(0, end));
    const std::string rest = end == std::string_view::npos ? "" : Lower(tag.substr(end + 1));
    if (language == "en" || IsNeutralLocale(tag)) return "en";
    if (language == "de") return "de";
    if (language == "zh") {
        // Simplified Chinese is what the catalogue has; Taiwan's, Hong Kong's and Macao's
        // traditional script is another language to a reader.
        for (std::string_view traditional : {"hant", "tw", "hk", "mo"})
            if (rest.find(traditional) != std::string::npos) return "";
        return "zh_CN";
    }
    return "";
}

std::string ChooseLanguage(const LanguageSources& sources) {
    if (std::string chosen = MatchLanguage(sources.Override); !chosen.empty()) return chosen;

    // gettext's order: the first locale variable set names the locale; LANGUAGE's list of
    // preferences comes before it unless the locale is C (untranslated on purpose).
    const std::string& locale = !sources.LcAll.empty()        ? sources.LcAll
                                : !sources.LcMessages.empty() ? sources.LcMessages
                                                              : sources.Lang;
    if (!locale.empty()) {
        if (IsNeutralLocale(locale)) return "en";
        std::string_view list = sources.Language;
        while (!list.empty()) {
            const std::size_t colon = list.find(':');
            if (std::string chosen = MatchLanguage(list.substr(0, colon)); !chosen.empty())
                return chosen;
            list = colon == std::string_view::npos ? std::string_view{} : list.substr(colon + 1);
        }
        // A locale in a language we lack reads English, as untranslated programs do.
        std::string chosen = MatchLanguage(locale);
        return chosen.empty() ? "en" : chosen;
    }
    for (const std::string& tag : sources.UiLanguages)
        if (std::string chosen = MatchLanguage(tag); !chosen.empty()) return chosen;
    return "en";
}

std::string SystemLanguage(std::string_view override) {
    LanguageSources sources = SystemLanguageSources();
    sources.Override = std::string(override);
    return ChooseLanguage(sources);
}

}  // namespace bravik::i18n
