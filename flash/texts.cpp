// Filling in the engine's texts.
#include "flash/texts.h"

#include "i18n/fill.h"

namespace bravik {

// Tallies are worded through FillText, which leaves the replacing to i18n::Fill.
std::string TallyText(unsigned flashed, unsigned failed) {
    // The to_string temporaries live until FillText has returned, so its views of them stay valid.
    return FillText(N_("%1 flashed, %2 failed"), {std::to_string(flashed), std::to_string(failed)});
}

std::string FillText(std::string_view text, std::initializer_list<std::string_view> values) {
    return i18n::Fill(text, values);
}

}  // namespace bravik
