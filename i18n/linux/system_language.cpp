// The user's language on Linux: the environment, as gettext reads it.
#include <cstdlib>

#include "i18n/language.h"

namespace bravik::i18n {
namespace {

std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

}  // namespace

LanguageSources SystemLanguageSources() {
    LanguageSources sources;
    sources.Language = Variable("LANGUAGE");
    sources.LcAll = Variable("LC_ALL");
    sources.LcMessages = Variable("LC_MESSAGES");
    sources.Lang = Variable("LANG");
    return sources;
}

}  // namespace bravik::i18n
