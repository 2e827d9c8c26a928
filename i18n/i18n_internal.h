// What only the catalogue and its tests use: its build, its dump state.
#pragma once

#include "i18n/i18n.h"

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace i18n {

// A template: the English text cut at every "{}" (k placeholders, k + 1
// pieces, the first and last possibly empty) and its Spanish text.
struct Template {
    std::vector<std::string> pieces;
    std::string spanish;
};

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
