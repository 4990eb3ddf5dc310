// The operator's lines of bravik-cli in the chosen language: each written once as an English
// template marked N_(), looked up in the catalogue, then filled with its values.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <system_error>

#include "i18n/translate.h"

namespace bravik::cli {

// `english` (%1, %2... its values) in the current language, filled with `values` as given: names
// in them are escaped by the caller, and stay as they are in every language.
inline std::string Say(std::string_view english,
                       std::initializer_list<std::string_view> values = {}) {
    return i18n::FillTemplate(i18n::Tr(english), values);
}

// A reason for a file's failure in the current language: Bravik's own reasons are texts of the
// catalogue; the system's (strerror) stay as the system words them.
inline std::string Reason(std::error_code reason) { return i18n::Tr(reason.message()); }

}  // namespace bravik::cli
