#pragma once
// English-to-Spanish text catalogue. Every interface text is English in the
// code and goes through translate() when it is measured or drawn.

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace i18n {

enum Language : int { English = 0, Spanish = 1 };

// One row of the catalogue: UTF-8, null-terminated, constant.
struct TextPair {
    const char* english;
    const char* spanish;
};

// Rows containing "{}" are templates, the others exact pairs. The order is
// significant: templates are tried in it, and the first row of a repeated key
// wins.
inline constexpr std::size_t textPairCount = 390;
extern const TextPair textPairs[textPairCount];

// The About disclaimer of the help sheet; it is also a catalogue key, so the
// sheet must draw exactly this text.
inline constexpr const char* aboutDisclaimer =
    "This launcher and the port are unofficial: the Crestline Nights franchise belongs to its "
    "maker and publisher, and the port contains no game code or data.";

// A template: the English text cut at every "{}" (k placeholders, k + 1
// pieces, the first and last possibly empty) and its Spanish text.
struct Template {
    std::vector<std::string> pieces;
    std::string spanish;
};

// The language byte; only its lowest bit is read.
void setLanguage(Language language);
Language language();

// The Spanish text when the language is Spanish and the catalogue has one,
// otherwise the text unchanged. Never fails.
std::string translate(std::string_view text);

// Dump mode only (HBT_I18N_DUMP names a file): remembers a produced Spanish
// text so that it is not reported as missing when it is translated again.
void recordTranslation(std::string_view spanish);

// Built on the first Spanish lookup of a non-empty text; destroyCatalogue is
// registered for process exit then. A later lookup builds it again.
void buildCatalogue();
void destroyCatalogue();
bool catalogueBuilt();

// Dump state: every distinct Spanish text produced in this run. Guarded by
// dumpMutex, which also serialises the appends to the dump file.
extern std::mutex dumpMutex;
extern std::vector<std::string> recordedOutputs;

}  // namespace i18n
