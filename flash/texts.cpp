// Filling in the engine's texts.
#include "flash/texts.h"

namespace bravik {

std::string TallyText(unsigned flashed, unsigned failed) {
    return FillText(N_("%1 flashed, %2 failed"), {std::to_string(flashed), std::to_string(failed)});
}

std::string FillText(std::string_view text, std::initializer_list<std::string_view> values) {
    std::string filled;
    filled.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::size_t index = i + 1 < text.size() ? std::size_t(text[i + 1] - '1') : 0;
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9' &&
            index < values.size()) {
            filled += values.begin()[index];
            ++i;
        } else {
            filled += text[i];
        }
    }
    return filled;
}

}  // namespace bravik
