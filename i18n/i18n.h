#pragma once
// English-to-Spanish text catalogue. Every interface text is English in the
// code and goes through translate() when it is measured or drawn.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace i18n {

enum Language : int { English = 0, Spanish = 1 };

// One row of the catalogue: UTF-8, null-terminated, constant.
struct TextPair {
    const char* english;
    const char* spanish;
};

// Rows containing "{}" are templates. In a template's Spanish, "{}" takes
// the translation of its capture and "{=}" the capture as it is: paths and
// names, which a template of their own must never turn half into Spanish.
inline constexpr std::string_view verbatimPlaceholder = "{=}";
// "{#}" takes a quantity as it is but for its decimal points, which become
// commas as Spanish writes them ("3.0 GB" gives "3,0 GB").
inline constexpr std::string_view quantityPlaceholder = "{#}";

// Rows containing "{}" are templates, the others exact pairs. The order is
// significant: templates are tried in it, and the first row of a repeated key
// wins.
extern const std::size_t textPairCount;
extern const TextPair textPairs[];
// The table as a range (its length lives in text_pairs.cpp alone, so adding
// rows touches one file).
inline std::span<const TextPair> textPairRows() {
    return {textPairs, textPairCount};
}

// The About disclaimer of the help sheet; it is also a catalogue key, so the
// sheet must draw exactly this text.
inline constexpr const char* aboutDisclaimer =
    "This launcher and the port are unofficial: the Crestline Nights franchise belongs to its "
    "maker and publisher, and the port contains no game code or data.";

// The language byte; only its lowest bit is read.
void setLanguage(Language language);
Language language();

// The Spanish text when the language is Spanish and the catalogue has one,
// otherwise the text unchanged. Never fails.
std::string translate(std::string_view text);

}  // namespace i18n
