// What the Qt windows show of a text: the operator's language (i18n/translate.h), as a QString.
// Texts stay English up to here, so that records and logs read the same in every language.
#pragma once

#include <QString>
#include <string_view>

#include "i18n/translate.h"

namespace bravik {

// A text of the catalogue (UTF-8).
inline QString ShownText(std::string_view english) { return QString::fromUtf8(i18n::Tr(english)); }

// A text filled in with paths, which are bytes in the file system's encoding.
inline QString ShownLocalText(const std::string& english) {
    return QString::fromLocal8Bit(i18n::Tr(english));
}

}  // namespace bravik
