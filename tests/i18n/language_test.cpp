// The choice of language: the override, then gettext's environment order, then the UI languages.
#include "i18n/language.h"

#include <gtest/gtest.h>

// Each case names only the sources it sets; the rest are empty on purpose.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace bravik::i18n {
namespace {

TEST(LanguageTest, Choice) {
    struct Case {
        const char* Why;
        LanguageSources Sources;
        const char* Chosen;
    } cases[] = {
        {"nothing known", {}, "en"},
        {"LANG alone", {.Lang = "de_DE.UTF-8"}, "de"},
        {"LC_ALL before LC_MESSAGES before LANG",
         {.LcAll = "zh_CN.UTF-8", .LcMessages = "de_DE.UTF-8", .Lang = "en_US.UTF-8"},
         "zh_CN"},
        {"LC_MESSAGES before LANG", {.LcMessages = "de_AT.UTF-8", .Lang = "zh_CN.UTF-8"}, "de"},
        {"LANGUAGE's first known preference",
         {.Language = "fr:zh_CN:de", .Lang = "fr_FR.UTF-8"},
         "zh_CN"},
        {"LANGUAGE is ignored under the C locale", {.Language = "de", .LcAll = "C"}, "en"},
        {"LANGUAGE is ignored without a locale", {.Language = "de"}, "en"},
        {"C.UTF-8 is English", {.Lang = "C.UTF-8"}, "en"},
        {"a language we lack reads English", {.Lang = "fr_FR.UTF-8"}, "en"},
        {"traditional Chinese is not simplified", {.Lang = "zh_TW.UTF-8"}, "en"},
        {"Windows: the first preferred UI language we have",
         {.UiLanguages = {"fr-FR", "zh-Hans-CN", "de-DE"}},
         "zh_CN"},
        {"Windows: English first stays English", {.UiLanguages = {"en-GB", "de-DE"}}, "en"},
        {"the page: Hong Kong's Chinese, then German", {.UiLanguages = {"zh-HK", "de"}}, "de"},
        {"the override wins", {.Override = "de", .Lang = "zh_CN.UTF-8"}, "de"},
        {"an override of English", {.Override = "en", .UiLanguages = {"de-DE"}}, "en"},
        {"an unknown override is no override", {.Override = "xx", .Lang = "de_DE"}, "de"},
    };
    for (const Case& c : cases) EXPECT_EQ(ChooseLanguage(c.Sources), c.Chosen) << c.Why;
}

// The languages are the catalogue's (po/*.po: de, zh_CN): a code without a region serves every
// region of its language, zh_CN the tags that read its script.
TEST(LanguageTest, MatchLanguage) {
    EXPECT_EQ(MatchLanguage("de_CH.UTF-8@euro"), "de");
    EXPECT_EQ(MatchLanguage("zh"), "zh_CN");
    EXPECT_EQ(MatchLanguage("zh-SG"), "zh_CN");
    EXPECT_EQ(MatchLanguage("zh-Hans"), "zh_CN");
    EXPECT_EQ(MatchLanguage("zh-Hant-TW"), "");
    EXPECT_EQ(MatchLanguage("zh_MO"), "");
    EXPECT_EQ(MatchLanguage("fr_FR"), "");
    EXPECT_EQ(MatchLanguage(""), "");
    EXPECT_EQ(MatchLanguage("EN-us"), "en");
    EXPECT_EQ(LanguageList(), "de, zh_CN or en");
}

}  // namespace
}  // namespace bravik::i18n
