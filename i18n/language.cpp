// Choosing the operator's language from the override and the system's preferences.
#include "i18n/language.h"

#include <algorithm>
#include <cctype>
#include <iterator>

#include "i18n/catalogue.h"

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

// Regions and scripts whose readers read one script: a catalogue for one serves them all
// (Singapore's Chinese is simplified, as the mainland's; Hong Kong's is traditional, as Taiwan's).
bool ReadAlike(std::string_view a, std::string_view b) {
    constexpr std::string_view GROUPS[][4] = {{"cn", "sg", "hans", "my"},
                                              {"tw", "hk", "mo", "hant"}};
    if (a == b) return true;
    for (const auto& group : GROUPS) {
        const auto in = [&group](std::string_view x) {
            return std::find(std::begin(group), std::end(group), x) != std::end(group);
        };
        if (in(a) && in(b)) return true;
    }
    return false;
}

}  // namespace

std::string MatchLanguage(std::string_view tag) {
    // The codeset and modifier ("de_DE.UTF-8@euro") say nothing of the language.
    tag = tag.substr(0, tag.find_first_of(".@"));
    const std::size_t end = tag.find_first_of("_-");
    const std::string language = Lower(tag.substr(0, end));
    if (language == "en" || IsNeutralLocale(tag)) return "en";
    std::vector<std::string> parts;  // the tag's script and region ("hans", "cn")
    for (std::size_t at = end; at != std::string_view::npos && at + 1 < tag.size();) {
        const std::size_t next = tag.find_first_of("_-", at + 1);
        parts.push_back(Lower(tag.substr(
            at + 1, next == std::string_view::npos ? std::string_view::npos : next - at - 1)));
        at = next;
    }
    // Every po/LANGUAGE.po is a language of the catalogue: a code with a region ("zh_CN") serves
    // a tag of that region or one that reads alike, or a tag that names none; a code without one
    // ("de") serves every region of its language.
    std::string_view general;
    for (const CatalogueLanguage& entry : CatalogueLanguages()) {
        const std::string code = Lower(entry.Code);
        const std::size_t underscore = code.find('_');
        if (code.substr(0, underscore) != language) continue;
        if (underscore == std::string::npos) {
            general = entry.Code;
            continue;
        }
        const std::string region = code.substr(underscore + 1);
        if (parts.empty() || std::any_of(parts.begin(), parts.end(), [&](const std::string& part) {
                return ReadAlike(part, region);
            }))
            return std::string(entry.Code);
    }
    return std::string(general);
}

std::string LanguageList() {
    std::string list;
    for (const CatalogueLanguage& entry : CatalogueLanguages()) {
        list += entry.Code;
        list += ", ";
    }
    if (list.empty()) return "en";
    list.resize(list.size() - 2);
    return list + " or en";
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
