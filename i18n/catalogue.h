// The compiled-in catalogue: each language's texts, generated at build time from po/*.po by
// i18n/make_catalogue.py. English is the key; a language lists only the texts it translates.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace bravik::i18n {

struct CatalogueEntry {
    std::string_view English;
    std::string_view Translated;
};

struct CatalogueLanguage {
    std::string_view Code;                  // "de", "zh_CN": the .po file's name
    std::span<const CatalogueEntry> Texts;  // sorted by English
};

// Every language the catalogue holds (English is not one: it is the texts themselves).
std::span<const CatalogueLanguage> CatalogueLanguages();

}  // namespace bravik::i18n
