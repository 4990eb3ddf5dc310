// The user's language on Windows: the UI languages the user prefers, best first (the display
// language of Windows' settings), not the regional format.
#include <windows.h>

#include <vector>

#include "i18n/language.h"

namespace bravik::i18n {
namespace {

std::string Narrow(const wchar_t* text) {
    std::string narrow;
    for (; *text; ++text) narrow += static_cast<char>(*text);  // language tags are ASCII
    return narrow;
}

}  // namespace

LanguageSources SystemLanguageSources() {
    LanguageSources sources;
    ULONG count = 0;
    ULONG size = 0;
    if (GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, nullptr, &size) && size > 0) {
        std::vector<wchar_t> names(size);
        if (GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, names.data(), &size)) {
            // A list of names, each ended by a null, the list by another.
            for (const wchar_t* name = names.data(); *name; name += wcslen(name) + 1)
                sources.UiLanguages.push_back(Narrow(name));
        }
    }
    if (sources.UiLanguages.empty()) {
        // Failing the list, the one UI language, by its locale name.
        wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
        if (LCIDToLocaleName(MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT), name,
                             LOCALE_NAME_MAX_LENGTH, 0) > 0)
            sources.UiLanguages.push_back(Narrow(name));
    }
    return sources;
}

}  // namespace bravik::i18n
