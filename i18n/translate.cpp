// Looking texts up in the compiled-in catalogue, whole or as filled-in templates.
#include "i18n/translate.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "i18n/catalogue.h"
#include "i18n/fill.h"

namespace bravik::i18n {
namespace {

// A template whose fixed parts hold fewer letters than this ("%1 of %2", "line %1: %2") says too
// little to be recognised around words: it matches only when each of its values holds no letters
// ("12 of 50") or is a text of the catalogue itself ("line 3: <a finding>").
constexpr std::size_t WEAK_TEMPLATE_LETTERS = 6;

std::size_t Letters(std::string_view text) {
    // Bytes of UTF-8 beyond ASCII count too: a translated text's fixed part is letters.
    return std::size_t(std::count_if(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c & 0x80);
    }));
}

// How deep a value of a template is translated in turn (a reason in a headline in a line).
constexpr int NESTING_LIMIT = 3;

const CatalogueLanguage* FindLanguage(std::string_view code) {
    for (const CatalogueLanguage& language : CatalogueLanguages())
        if (language.Code == code) return &language;
    return nullptr;
}

std::optional<std::string_view> FindExact(const CatalogueLanguage& language,
                                          std::string_view english) {
    const auto found = std::lower_bound(
        language.Texts.begin(), language.Texts.end(), english,
        [](const CatalogueEntry& entry, std::string_view key) { return entry.English < key; });
    if (found == language.Texts.end() || found->English != english) return std::nullopt;
    return found->Translated;
}

bool IsPlaceholder(std::string_view text, std::size_t i) {
    return text[i] == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9';
}

// A template as its fixed parts and placeholders, in order.
struct Piece {
    std::string_view Fixed;  // empty for a placeholder
    int Value = -1;          // 0 for %1...; -1 for a fixed part
};

std::vector<Piece> Split(std::string_view pattern) {
    std::vector<Piece> pieces;
    std::size_t start = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (!IsPlaceholder(pattern, i)) continue;
        if (i > start) pieces.push_back({pattern.substr(start, i - start)});
        pieces.push_back({{}, pattern[i + 1] - '1'});
        start = i + 2;
        ++i;
    }
    if (start < pattern.size()) pieces.push_back({pattern.substr(start)});
    return pieces;
}

// Whether `text` from `at` is `pieces` from `piece` on, each placeholder standing for at least one
// character; fills `values`. The first value is the shortest that lets the rest match.
bool Match(const std::vector<Piece>& pieces, std::size_t piece, std::string_view text,
           std::size_t at, std::vector<std::string_view>& values) {
    if (piece == pieces.size()) return at == text.size();
    const Piece& next = pieces[piece];
    if (next.Value < 0) {
        return text.substr(at).starts_with(next.Fixed) &&
               Match(pieces, piece + 1, text, at + next.Fixed.size(), values);
    }
    for (std::size_t end = at + 1; end <= text.size(); ++end) {
        if (Match(pieces, piece + 1, text, end, values)) {
            if (values.size() <= std::size_t(next.Value)) values.resize(next.Value + 1);
            values[next.Value] = text.substr(at, end - at);
            return true;
        }
    }
    return false;
}

// A name, then ": " and a whole text of the catalogue: the way a path and the reason about it are
// shown ("/tmp/a.hex: Is a device, not a file"), which "%1: %2" has too few letters to recognise.
// The name stays as it is, the reason is translated; any other reason (the system's own) is not.
std::optional<std::string> ReasonAfterName(const CatalogueLanguage& language,
                                           std::string_view line) {
    for (std::size_t colon = line.find(": "); colon != std::string_view::npos;
         colon = line.find(": ", colon + 1)) {
        if (colon == 0) continue;
        if (const auto reason = FindExact(language, line.substr(colon + 2)))
            return std::string(line.substr(0, colon + 2)) + std::string(*reason);
    }
    return std::nullopt;
}

std::optional<std::string> TranslateLine(const CatalogueLanguage& language, std::string_view line,
                                         int depth) {
    if (const auto exact = FindExact(language, line)) return std::string(*exact);
    if (depth >= NESTING_LIMIT) return std::nullopt;
    // The template that explains the most of the line: its fixed parts are the longest.
    const CatalogueEntry* best = nullptr;
    std::size_t bestFixed = 0;
    std::vector<std::string_view> bestValues;
    for (const CatalogueEntry& entry : language.Texts) {
        const std::vector<Piece> pieces = Split(entry.English);
        std::size_t fixed = 0;
        std::size_t letters = 0;
        bool hasValue = false;
        for (const Piece& piece : pieces) {
            fixed += piece.Fixed.size();
            letters += Letters(piece.Fixed);
            hasValue = hasValue || piece.Value >= 0;
        }
        if (!hasValue || fixed <= bestFixed || fixed >= line.size()) continue;
        std::vector<std::string_view> values;
        if (!Match(pieces, 0, line, 0, values)) continue;
        if (letters < WEAK_TEMPLATE_LETTERS &&
            std::any_of(values.begin(), values.end(), [&](std::string_view value) {
                return Letters(value) > 0 && !TranslateLine(language, value, depth + 1);
            }))
            continue;
        best = &entry;
        bestFixed = fixed;
        bestValues = std::move(values);
    }
    if (!best) return ReasonAfterName(language, line);
    std::vector<std::string> values;
    for (std::string_view value : bestValues)
        values.push_back(TranslateLine(language, value, depth + 1).value_or(std::string(value)));
    return Fill(best->Translated, values);
}

std::string& Current() {
    static std::string language = "en";
    return language;
}

// The windows ask for the same lines at every refresh, and matching a line against every
// template takes up to a few hundred microseconds (bench_translate); a found whole text takes
// less than one. So each line's answer is kept: at most KEPT_LINES of them (a station's texts
// with their changing values fit many times over), all forgotten when that many are kept.
constexpr std::size_t KEPT_LINES = 4096;

std::string TranslateKept(const CatalogueLanguage& language, std::string_view line) {
    static std::mutex mutex;
    static std::unordered_map<std::string, std::string> kept;
    // The language's code, then the line: a line never holds a line break.
    std::string key(language.Code);
    key += '\n';
    key += line;
    const std::lock_guard<std::mutex> lock(mutex);
    if (const auto found = kept.find(key); found != kept.end()) return found->second;
    if (kept.size() >= KEPT_LINES) kept.clear();
    std::string answer = TranslateLine(language, line, 0).value_or(std::string(line));
    return kept.emplace(std::move(key), std::move(answer)).first->second;
}

}  // namespace

std::string Translate(std::string_view language, std::string_view english) {
    const CatalogueLanguage* catalogue = FindLanguage(language);
    if (!catalogue) return std::string(english);
    std::string translated;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = english.find('\n', start);
        const std::string_view line = english.substr(start, end - start);
        translated += TranslateKept(*catalogue, line);
        if (end == std::string_view::npos) break;
        translated += '\n';
        start = end + 1;
    }
    return translated;
}

const std::string& CurrentLanguage() { return Current(); }

void SetCurrentLanguage(std::string language) { Current() = std::move(language); }

std::string FillTemplate(std::string_view pattern, std::initializer_list<std::string_view> values) {
    return Fill(pattern, values);
}

std::string Tr(std::string_view english) { return Translate(CurrentLanguage(), english); }

}  // namespace bravik::i18n
