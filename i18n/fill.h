// Filling a text's %1, %2... with its values: the one rule for every text, header-only so that
// the libraries below the front ends (image/, flash/) fill their texts without linking i18n.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace bravik::i18n {

// `pattern` with each %1, %2... replaced by the matching value of `values` (any container of
// string-like values), in one pass: a value is never read again for more placeholders, and a
// placeholder without a value stays as it is.
template <typename Values>
std::string Fill(std::string_view pattern, const Values& values) {
    std::string filled;
    filled.reserve(pattern.size());
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const bool placeholder = pattern[i] == '%' && i + 1 < pattern.size() &&
                                 pattern[i + 1] >= '1' && pattern[i + 1] <= '9' &&
                                 std::size_t(pattern[i + 1] - '1') < values.size();
        if (placeholder) {
            filled += values.begin()[pattern[i + 1] - '1'];
            ++i;
        } else {
            filled += pattern[i];
        }
    }
    return filled;
}

}  // namespace bravik::i18n
