/*
 * Checks the translation of English texts to Spanish from two sides: what translate returns for
 * real and awkward inputs, and whether the table of rows behind it keeps the rules the lookup
 * depends on. Many tests are lists of EdgeCase entries run in the Spanish fixture, which sets the
 * language and puts English back, because the setting outlasts a test. The table tests read the
 * rows directly. A second, plain version of the matching, reference, is compared with translate
 * over inputs made from the rows, so a change to the matching rules has to be made in both.
 */
#include "i18n/i18n.h"
#include "i18n/i18n_internal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

using i18n::textPairs;

class Spanish : public ::testing::Test {
protected:
    void SetUp() override { i18n::setLanguage(i18n::Spanish); }
    void TearDown() override { i18n::setLanguage(i18n::English); }
};

// Decided by the English side alone. The Spanish side may use "{=}" or "{#}" in place of "{}", so
// looking there would miss templates.
bool isTemplate(const i18n::TextPair& row) {
    return std::strstr(row.english, "{}") != nullptr;
}

// Counts matches that don't overlap, as the search goes on behind each one: "{}{}" holds two "{}".
// The text searched for must not be empty, or the search would stay in place.
std::size_t countOf(std::string_view text, std::string_view what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string_view::npos;
         at = text.find(what, at + what.size())) {
        ++n;
    }
    return n;
}

// Gives the Spanish side as it stands in the table, placeholders included, and takes the first row
// with that key. A missing key fails the test but returns an empty string, so the caller carries
// on.
std::string spanishOf(std::string_view english) {
    for (const auto& row : i18n::textPairRows()) {
        if (english == row.english) return row.spanish;
    }
    ADD_FAILURE() << "no row \"" << english << "\"";
    return {};
}

// Checks how the bytes are put together: a lead byte gives the length and each byte after it must
// look like 10xxxxxx. For "ñ", C3 B1, C3 announces two bytes and B1 passes as the second.
bool validUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        // A byte that can't start a sequence gives 0: a continuation byte on its own, or 0xF8 and
        // above.
        std::size_t len = c < 0x80           ? 1
                          : (c >> 5) == 0x6  ? 2
                          : (c >> 4) == 0xE  ? 3
                          : (c >> 3) == 0x1E ? 4
                                             : 0;
        // Tested before the loop below, which would otherwise read past the end of a sequence cut
        // short.
        if (len == 0 || i + len > s.size()) return false;
        for (std::size_t j = 1; j < len; ++j) {
            if ((static_cast<unsigned char>(s[i + j]) & 0xC0) != 0x80) return false;
        }
        i += len;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Behaviour at the edges, in Spanish.

struct EdgeCase {
    // Printed when the case fails and not used otherwise.
    const char* what;
    std::string input;
    std::string expected;
};

// An exact row for the whole text comes first, then the templates in table order, then the text
// itself unchanged. Matching is by bytes, so another case, a missing trailing space or the single
// ellipsis character makes a text unknown. The "##" suffix is part of the key: "Play##done" has a
// row and "Play##" has none.
TEST_F(Spanish, EdgeCases) {
    // Three of the cases traced. "STEP 1 OF 2 OF 3" splits at the first " OF ", which captures "1"
    // and "2 OF 3". "STEP  OF 4" would need an empty capture, so it stays as it is. "Playing  ·
    // Built 5 hours ago" matches the outer template first, and its capture is then looked up as a
    // text of its own.
    const EdgeCase cases[] = {
        {"key with a ## suffix", "Play##done", "Jugar"},
        {"plain key", "Play", "Jugar"},
        {"duplicate key", "Game", "Juego"},
        {"singular hour", "Built 1 hour ago", "Compilado hace 1 hora"},
        {"plural hours skips the hour template", "Built 5 hours ago", "Compilado hace 5 horas"},
        {"longer template first", "Version 1.4.2 is installed", "Versión 1.4.2 instalada"},
        {"shorter template alone", "Version 1.4.2", "Versión 1.4.2"},
        {"two numbers", "STEP 2 OF 4", "PASO 2 DE 4"},
        {"capture that is a key", "Playing  ·  Game", "Jugando  ·  Juego"},
        {"capture that is a template", "Playing  ·  Built 5 hours ago",
         "Jugando  ·  Compilado hace 5 horas"},
        {"fixed parts only", "Version ", "Version "},
        {"separator only", "  ·  ", "  ·  "},
        {"empty", "", ""},
        {"unknown text", "Not a key at all", "Not a key at all"},
        {"case matters", "play", "play"},
        {"trailing space matters", "Play ", "Play "},
        {"bare ## suffix", "Play##", "Play##"},
        {"key with its trailing space", "The default, next to the source. ",
         "La predeterminada, junto al código. "},
        {"key without its trailing space", "The default, next to the source.",
         "The default, next to the source."},
        {"three placeholders, captures not keys", "F5 is already \"Quick save\" (Trainer).",
         "F5 ya se usa para «Quick save» (Trainer)."},
        {"middle piece right at the capture start", "STEP  OF 4", "STEP  OF 4"},
        {"empty last capture", "STEP 1 OF ", "STEP 1 OF "},
        {"first occurrence of a middle piece", "STEP 1 OF 2 OF 3", "PASO 1 DE 2 OF 3"},
        {"last capture takes the rest", "Version is installed is installed",
         "Versión is installed instalada"},
        {"ellipsis character is not three dots", "Checking\xE2\x80\xA6", "Checking\xE2\x80\xA6"},
        {"Spanish text passes unchanged", "Jugar", "Jugar"},
        {"setup card", "3 of 4 steps ready  ·  Not built yet",
         "3 de 4 pasos listos  ·  Aún sin compilar"},
        {"task detail line", "1m 15s so far  ·  12 of 340 steps  ·  about 2m 05s left in this step",
         "1m 15s transcurridos  ·  12 de 340 pasos  ·  quedan unos 2m 05s en este paso"},
        {"steps piece last", "1m 15s so far  ·  12 of 340 steps",
         "1m 15s transcurridos  ·  12 de 340 pasos"},
        {"build info", "Built 2 days ago  ·  Standard  ·  optimised: x86-64-v3",
         "Compilado hace 2 días  ·  Estándar  ·  optimizado: x86-64-v3"},
        {"free space", "12 GB on that drive  (a build needs about 3.0 GB)",
         "12 GB en esa unidad  (una compilación necesita unos 3,0 GB)"},
        {"task title in a dialog",
         "Building the game stops now. Starting it again continues where it stopped.",
         "La compilación del juego se detiene ahora. Si vuelves a empezar, sigue donde se quedó."},
        // Counts of saves have rows of their own; a name that ends in
        // " saves" is no count.
        {"count of saves", "12 saves", "12 partidas"},
        {"one save", "1 save", "1 partida"},
        {"name ending in saves", "Old saves", "Old saves"},
        // A path goes as it is: not "/data/Old partidas" through "{} saves".
        {"path after fixed words", "Build folder changed: /data/Old saves",
         "Carpeta de compilación cambiada: /data/Old saves"},
        {"path inside a capture", "not a readable ISO image (cannot read /data/Old saves)",
         "no es una imagen ISO legible (no se puede leer /data/Old saves)"},
        {"path holding the separator", "Saves backed up: /data/a  ·  Game",
         "Copia de las partidas guardada en /data/a  ·  Game"},
        {"title and code", "Making a report stopped (exit code 2)",
         "La creación del informe se detuvo (código de salida 2)"},
        {"size as it is", "20 GB free on that drive.", "20 GB libres en esa unidad."},
        {"build-folder dialog", "The default, next to the source. 5.0 GB free on that drive.",
         "La predeterminada, junto al código. 5,0 GB libres en esa unidad."},
        {"build line inside a sentence",
         "Built from this version (Built 2 days ago  ·  Quick build  ·  x86-64-v3). Press Play.",
         "El juego está al día con esta versión (Compilado hace 2 días  ·  Compilación rápida  ·  "
         "x86-64-v3). Pulsa Jugar."},
        {"home tooltip", "The source changed since the last build: updating builds the game again.",
         "El código cambió desde la última compilación: al actualizar se vuelve a compilar el "
         "juego."},
        {"hex code as it is",
         "The game crashed (0xC0000409). The log has the details: please copy a report.",
         "El juego se cerró por un fallo (0xC0000409). El registro tiene los detalles: crea un "
         "informe, por favor."},
    };
    for (const EdgeCase& c : cases) {
        EXPECT_EQ(i18n::translate(c.input), c.expected) << c.what;
    }
}

// Home and the task screen compose these from pieces; each is translated
// whole, names and numbers kept.
TEST_F(Spanish, HomeAndTaskScreenComposedTexts) {
    // Taken from the table, so rewording that row doesn't break this case; what is tested is that
    // the joined text uses it.
    const std::string notBuilt = spanishOf("Not built yet");
    // The backup case has a capture that ends in "so far", like the detail lines above it. It must
    // stay in English, so the capture can't be translated as a text of its own.
    const EdgeCase cases[] = {
        {"percent sign, set off by a no-break space", "%", "\u00A0%"},
        {"setup card", "3 of 4 steps ready  ·  Not built yet",
         "3 de 4 pasos listos  ·  " + notBuilt},
        {"detail line", "5s so far  ·  12 of 340 steps  ·  about 1m 15s left in this step",
         "5s transcurridos  ·  12 de 340 pasos  ·  quedan unos 1m 15s en este paso"},
        {"detail line, linking", "2m 03s so far  ·  longer than the last time",
         "2m 03s transcurridos  ·  tarda más que la última vez"},
        {"playing", "Playing  ·  1h 02m", "Jugando  ·  1h 02m"},
        {"build done", "Done in 1m 15s. The game is ready.",
         "Completado en 1m 15s. El juego está listo."},
        {"update", "Version 1.5.0 is available", "Versión 1.5.0 disponible"},
        {"backup name kept", "Last backup 2026-05-01 so far", "Última copia: 2026-05-01 so far"},
    };
    for (const EdgeCase& c : cases) {
        EXPECT_EQ(i18n::translate(c.input), c.expected) << c.what;
    }
}

// The window-open failure as the platform layer joins it: every backend's
// reason, one or both backends in either order; a reason without a row stays
// as it is inside the translated sentence.
TEST_F(Spanish, WindowOpenFailureInEveryJoin) {
    const EdgeCase cases[] = {
        {"both, X11 first", "could not open a window (no X display; no Wayland display)",
         "no se pudo abrir una ventana (no hay pantalla X; no hay pantalla Wayland)"},
        {"both, Wayland first", "could not open a window (no Wayland display; no X display)",
         "no se pudo abrir una ventana (no hay pantalla Wayland; no hay pantalla X)"},
        {"X11 alone", "could not open a window (no X display)",
         "no se pudo abrir una ventana (no hay pantalla X)"},
        {"Wayland alone", "could not open a window (no Wayland display)",
         "no se pudo abrir una ventana (no hay pantalla Wayland)"},
        {"X11 window failed", "could not open a window (XCreateWindow failed; no Wayland display)",
         "no se pudo abrir una ventana (falló XCreateWindow; no hay pantalla Wayland)"},
        {"compositor without xdg-shell",
         "could not open a window (the Wayland compositor lacks xdg-shell; no X display)",
         "no se pudo abrir una ventana (el compositor Wayland no tiene xdg-shell; no hay pantalla "
         "X)"},
        {"compositor that never configured",
         "could not open a window (the Wayland compositor never configured the window)",
         "no se pudo abrir una ventana (el compositor Wayland nunca configuró la ventana)"},
        {"reason without a row", "could not open a window (no x11; no Wayland display)",
         "no se pudo abrir una ventana (no x11; no hay pantalla Wayland)"},
    };
    for (const EdgeCase& c : cases) {
        EXPECT_EQ(i18n::translate(c.input), c.expected) << c.what;
    }
}

TEST(English, EveryTextComesBackUnchangedAndNothingIsBuilt) {
    // Other tests in the same process may have built the catalogue, and the last check would then
    // see theirs.
    i18n::destroyCatalogue();
    i18n::setLanguage(i18n::English);
    // Covers templates too: their raw text, with "{}" still in it, must come back untouched.
    for (const auto& row : i18n::textPairRows())
        EXPECT_EQ(i18n::translate(row.english), row.english);
    EXPECT_EQ(i18n::translate("Play##done"), "Play##done");
    EXPECT_EQ(i18n::translate("Built 5 hours ago"), "Built 5 hours ago");
    EXPECT_FALSE(i18n::catalogueBuilt());
}

// The setup wizard's composed texts, filled the way its steps fill them
// with the stand-in port's report: every piece Spanish, every command,
// model, size, version and path as it came.
TEST_F(Spanish, SetupWizardTexts) {
    // The doubled stop in the second case is right: one ends the port's message and the other the
    // sentence it is set into. Numbers show the two kinds of capture side by side: the size "3.8
    // GB" becomes "3,8 GB", while the version "3.11.2" keeps its points. "/mnt/x saves" must not
    // turn into a count of saves.
    const EdgeCase cases[] = {
        {"packages notice with the port's message and its command",
         "No C++ compiler was found (c++, g++ or clang++). Install one with: sudo apt-get "
         "install -y g++. The launcher installs them with your distribution's package manager "
         "and asks for your password first. The command: sudo apt-get install -y g++",
         "No se encontró ningún compilador de C++ (c++, g++ o clang++). Instala uno con: sudo "
         "apt-get install -y g++. El launcher los instala con el gestor de paquetes de tu "
         "distribución y antes te pide la contraseña. La orden: sudo apt-get install -y g++"},
        {"packages notice without a command",
         "No C++ compiler was found (c++, g++ or clang++). Install your distribution's C++ "
         "compiler package.. The launcher installs them with your distribution's package manager "
         "and asks for your password first.",
         "No se encontró ningún compilador de C++ (c++, g++ o clang++). Instala el paquete del "
         "compilador de C++ de tu distribución.. El launcher los instala con el gestor de paquetes "
         "de tu distribución y antes te pide la contraseña."},
        {"processor notice",
         "Intel Pentium 4 has no SSE4.2, which the game needs. The game needs a processor with "
         "SSE4.2: an Intel Core i (2008) or AMD Bulldozer (2011) or newer.",
         "Intel Pentium 4 no tiene SSE4.2, que el juego necesita. El juego necesita un "
         "procesador con SSE4.2: un Intel Core i (2008) o AMD Bulldozer (2011) o posterior."},
        {"found disc keeps its name",
         "CRN: Harbor Bay Tales - USA (QXTR-60817) v1.01  -  found automatically",
         "CRN: Harbor Bay Tales - USA (QXTR-60817) v1.01  -  encontrado automáticamente"},
        {"bundled Python", "3.11.2  (bundled)", "3.11.2  (incluido)"},
        {"Python of the system keeps its path", "3.11.2  (/usr/bin/python3)",
         "3.11.2  (/usr/bin/python3)"},
        {"reason bullet", "•  The game's file can't be run: build again.",
         "•  El archivo del juego no se puede ejecutar: vuelve a compilar."},
        {"reason bullet with versions",
         "•  The port changed since the build (built from an unknown release, now 1.2.0).",
         "•  El port cambió desde la compilación (compilado a partir de una versión "
         "desconocida, ahora 1.2.0)."},
        {"build type reason keeps the codes", "The build type changed (built as lto, now pgo).",
         "El tipo de compilación cambió (compilado como lto, ahora pgo)."},
        {"slow folder", "The folder is on a network drive (nfs4): the build is much slower there.",
         "La carpeta está en una unidad de red (nfs4): ahí la compilación es mucho más lenta."},
        {"folder problem keeps its path",
         "The build can't go there: /mnt/x saves is a file, not a folder.",
         "La compilación no puede ir ahí: /mnt/x saves es un archivo, no una carpeta."},
        {"short memory, its sizes with decimal commas",
         "3.8 GB: the build wants 8.0 GB; close other programs while it runs",
         "3,8 GB: la compilación pide 8,0 GB; cierra otros programas mientras dura"},
        {"processor model stays", "Intel Xeon  ·  x (SSE4.2)", "Intel Xeon  ·  x (SSE4.2)"},
    };
    for (const EdgeCase& c : cases) {
        // Adds the name of the case to the failure message of the check below.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(i18n::translate(c.input), c.expected);
    }
}

TEST_F(Spanish, CatalogueIsBuiltOnFirstLookupOfANonEmptyText) {
    i18n::destroyCatalogue();
    // Must come before any other lookup: an empty text returns without building, while "Zork"
    // builds the catalogue although no row matches it.
    EXPECT_EQ(i18n::translate(""), "");
    EXPECT_FALSE(i18n::catalogueBuilt());
    EXPECT_EQ(i18n::translate("Zork"), "Zork");
    EXPECT_TRUE(i18n::catalogueBuilt());
    // Destroyed, it comes back on the next lookup.
    i18n::destroyCatalogue();
    EXPECT_FALSE(i18n::catalogueBuilt());
    EXPECT_EQ(i18n::translate("Play"), "Jugar");
}

TEST(Language, SwitchingTakesEffectAtOnceAndReadsTheLowestBit) {
    struct Step {
        int set;
        i18n::Language read;
        const char* play;
    };
    // The values go back and forth between the languages, so each step is a real change. 3 and 255
    // have their lowest bit set and read as Spanish; 2 and 256 don't and read as English.
    const Step steps[] = {
        {1, i18n::Spanish, "Jugar"}, {0, i18n::English, "Play"},    {3, i18n::Spanish, "Jugar"},
        {2, i18n::English, "Play"},  {255, i18n::Spanish, "Jugar"}, {256, i18n::English, "Play"},
    };
    for (const Step& s : steps) {
        i18n::setLanguage(static_cast<i18n::Language>(s.set));
        EXPECT_EQ(i18n::language(), s.read) << s.set;
        EXPECT_EQ(i18n::translate("Play"), s.play) << s.set;
        // English returns the key whole, suffix included; the Spanish row has no suffix to show.
        EXPECT_EQ(i18n::translate("Play##done"), s.read == i18n::Spanish ? "Jugar" : "Play##done")
            << s.set;
    }
    // This test has no fixture to put the language back for the ones after it.
    i18n::setLanguage(i18n::English);
}

// A crafted text that nests captures deeper than any real one must not
// exhaust the stack; the first levels are still translated.
TEST_F(Spanish, DeeplyNestedCapturesDoNotOverflow) {
    std::string text;
    // When the separator template splits the text, its last capture takes all the rest, so every
    // "Game" adds one level: 50000 in all.
    for (int i = 0; i < 50000; ++i) text += "Game  ·  ";
    text += "Game";
    const std::string out = i18n::translate(text);
    // rfind from position 0 asks whether the text starts with this, without searching further.
    EXPECT_EQ(out.rfind("Juego  ·  Juego  ·  ", 0), 0u);
    // The middle dot takes two bytes, so the separator is 6 bytes and "Game" 4, which makes 10.
    // The English word at the end shows that translation stopped at some depth and copied the
    // rest.
    EXPECT_EQ(out.substr(out.size() - 10), "  ·  Game");
}

// ---------------------------------------------------------------------------
// The table itself.

TEST(Table, ShapeAndCompleteness) {
    std::size_t templates = 0;
    std::size_t suffixed = 0;
    std::map<std::string, std::vector<std::size_t>> rowsByKey;
    for (std::size_t i = 0; i < i18n::textPairCount; ++i) {
        const auto& row = textPairs[i];
        // Rows are numbered from 1 in messages and in rowsByKey; the code below takes 1 off again
        // to index the table.
        SCOPED_TRACE("row " + std::to_string(i + 1));
        // These must stop the test, since the string_views below can't be made from a null
        // pointer.
        ASSERT_NE(row.english, nullptr);
        ASSERT_NE(row.spanish, nullptr);
        const std::string_view en = row.english;
        const std::string_view es = row.spanish;
        EXPECT_FALSE(en.empty());
        EXPECT_FALSE(es.empty()) << en;
        EXPECT_TRUE(validUtf8(en)) << en;
        EXPECT_TRUE(validUtf8(es)) << en;
        rowsByKey[std::string(en)].push_back(i + 1);
        if (en.find("##") != std::string_view::npos) ++suffixed;
        // The suffix belongs to the key alone. On the Spanish side it would be returned as part of
        // the translation.
        EXPECT_EQ(es.find("##"), std::string_view::npos) << en;

        if (isTemplate(row)) {
            ++templates;
            // The three kinds of placeholder may be mixed, but together there must be as many as
            // "{}" in the English, because captures are handed out from left to right. One too few
            // would lose a value without a word, and one too many would come out empty.
            EXPECT_EQ(countOf(es, "{}") + countOf(es, i18n::verbatimPlaceholder) +
                          countOf(es, i18n::quantityPlaceholder),
                      countOf(en, "{}"))
                << en;
            // At least one fixed byte, so every capture is shorter than its text.
            EXPECT_GT(en.size(), 2 * countOf(en, "{}")) << en;
        } else {
            // A row without "{}" in its English has no captures, so a placeholder here would be
            // returned as it stands.
            EXPECT_EQ(es.find("{}"), std::string_view::npos) << en;
            EXPECT_EQ(es.find(i18n::verbatimPlaceholder), std::string_view::npos) << en;
            EXPECT_EQ(es.find(i18n::quantityPlaceholder), std::string_view::npos) << en;
        }
        // Composed texts join at these, so the Spanish must keep them.
        EXPECT_EQ(countOf(es, "  ·  "), countOf(en, "  ·  ")) << en;
        // Some rows are joined to a neighbour by their own space, such as "The default, next to
        // the source. ", so a blank at either end has to be on both sides.
        EXPECT_EQ(en.back() == ' ', es.back() == ' ') << en;
        EXPECT_EQ(en.front() == ' ', es.front() == ' ') << en;
        EXPECT_EQ(en.ends_with("..."), es.ends_with("...")) << en;
        // Works in one direction: an English text ending in one of these marks needs the same mark
        // in Spanish, while a Spanish text may end in one the English lacks.
        for (char end : {'.', '?', ':', ')'}) {
            if (en.back() == end) {
                EXPECT_EQ(es.back(), end) << en;
            }
        }
    }
    // The original list of 369 rows (35 templates; row 368 now the exact
    // rows of 0 and 2 to 99 saves) and the blocks added since (55 rows, 14
    // of them templates, naming each task title as a sentence's subject and
    // the values that end in a percent sign; 11, 2 of them templates, saying
    // why a file could not be used; 1 saying a backup failed; 1 template, the
    // memory amount on its own).
    EXPECT_EQ(i18n::textPairCount, 731u);
    // Fixed totals, so adding a row, removing one or changing its kind means updating them here.
    EXPECT_EQ(templates, 132u);
    EXPECT_EQ(suffixed, 8u);

    for (const auto& [key, rows] : rowsByKey) {
        // The one key allowed twice. Both rows must say the same, so it makes no difference which
        // of them a lookup finds.
        if (key == "Game") {
            // Stops the test here, as the next line indexes both entries.
            ASSERT_EQ(rows.size(), 2u);
            EXPECT_STREQ(textPairs[rows[0] - 1].spanish, textPairs[rows[1] - 1].spanish);
        } else {
            EXPECT_EQ(rows.size(), 1u) << "\"" << key << "\" appears more than once";
        }
    }
    // Makes sure the branch for "Game" above was in fact reached.
    EXPECT_EQ(rowsByKey.count("Game"), 1u);
}

// Only names and marks stay as they are; any other exact row equal to its
// English was left untranslated.
TEST(Table, OnlyNamesKeepTheirEnglish) {
    const std::set<std::string> same = {"CRESTLINE NIGHTS", "Harbor Bay Tales", "HARBOR BAY, 1998",
                                        "Python", "Esc"};
    for (const auto& row : i18n::textPairRows()) {
        if (isTemplate(row)) continue;
        // Compares two yes or no answers, so it fails both ways: when a row outside the list
        // equals its English, and when a listed name has been given a different Spanish text.
        EXPECT_EQ(std::strcmp(row.english, row.spanish) == 0, same.count(row.english) == 1)
            << row.english;
    }
}

// Sentences that name another control must use that control's Spanish label.
TEST(Table, SentencesNameTheTranslatedControls) {
    // Pairs of a sentence's key and the key of a control it mentions. A sentence that names two
    // controls appears twice. Keys have to match the table to the byte, with "{}" where the row is
    // a template.
    const std::pair<const char*, const char*> refs[] = {
        {"Update this folder with git pull, then build again (Update the build on Home).",
         "Update the build"},
        {"Installing packages needs your password: use \"Install packages\" again and enter it.",
         "Install packages"},
        {"The highlighted action (Play, Build...)", "Play"},
        {"Choose your CRN: Harbor Bay Tales (USA) .iso on the Disc step.", "Disc"},
        {"It was moved or deleted: choose it again on the Disc step.", "Disc"},
        {"The launcher's own options. The game's are under Game.", "Game"},
        {"Use \"Install packages\" on the Build tools step (it asks for your password), or "
         "\"Install in a terminal\".",
         "Build tools"},
        {"Use \"Install packages\" on the Build tools step (it asks for your password), or "
         "\"Install in a terminal\".",
         "Install in a terminal"},
        {"Use \"Install in a terminal\" on the Build tools step: the command runs there and asks "
         "for your password.",
         "Build tools"},
        {"The game is compiled on your PC. Use \"Install build tools\" on the Build tools step (a "
         "free download from Microsoft, about 6 GB).",
         "Install build tools"},
        {"Built from this version ({}). Press Play.", "Play"},
    };
    for (const auto& [sentence, control] : refs) {
        // The label must occur in the same spelling and case: "Play" is "Jugar", so "Press Play"
        // has to contain "Jugar". If the label's row is missing, the empty string would be found
        // anywhere, but spanishOf has already failed the test.
        EXPECT_NE(spanishOf(sentence).find(spanishOf(control)), std::string::npos) << sentence;
    }
}

TEST(Table, AboutDisclaimerIsTheHelpSheetText) {
    int found = 0;
    for (const auto& row : i18n::textPairRows()) {
        // Compares the text, not the pointer, so a copy with the same words counts and a single
        // changed letter doesn't.
        if (std::strcmp(row.english, i18n::aboutDisclaimer) == 0) ++found;
    }
    EXPECT_EQ(found, 1);
    // Ties the text to the 234th row: a row added or removed before it moves it and needs a new
    // index here.
    EXPECT_STREQ(textPairs[233].english, i18n::aboutDisclaimer);
}

TEST_F(Spanish, EveryExactKeyGivesItsRow) {
    std::set<std::string> seen;
    for (const auto& row : i18n::textPairRows()) {
        // insert reports false for a key seen before, so the second "Game" row is skipped; a
        // lookup gives one answer per key.
        if (isTemplate(row) || !seen.insert(row.english).second) continue;
        EXPECT_EQ(i18n::translate(row.english), row.spanish) << row.english;
    }
}

// Each template filled with a plain number must reach its own row: an
// earlier template that swallowed it would be a fault of the table's order.
TEST_F(Spanish, EveryTemplateIsReachable) {
    for (const auto& row : i18n::textPairRows()) {
        if (!isTemplate(row)) continue;
        // Puts 7 in place of every placeholder, on both sides: "Built {} hours ago" becomes "Built
        // 7 hours ago" and its row "Compilado hace 7 horas". A lone digit has no decimal point to
        // change, so the three kinds of placeholder give the same result.
        auto fill = [](std::string_view text) {
            std::string out;
            for (std::size_t i = 0; i < text.size(); ++i) {
                if (text.compare(i, 2, "{}") == 0) {
                    out += "7";
                    ++i;
                } else if (text.compare(i, 3, i18n::verbatimPlaceholder) == 0 ||
                           text.compare(i, 3, i18n::quantityPlaceholder) == 0) {
                    out += "7";
                    // With the loop's own step this passes the three bytes of the placeholder; the
                    // branch above passes two.
                    i += 2;
                } else {
                    out += text[i];
                }
            }
            return out;
        };
        EXPECT_EQ(i18n::translate(fill(row.english)), fill(row.spanish)) << row.english;
    }
}

// ---------------------------------------------------------------------------
// The catalogue's hash map and template pre-checks against the algorithm
// done the plain way: a linear search of the table and the match steps one
// by one.

std::string reference(std::string_view text) {
    if (text.empty()) return {};
    // Exact rows are tried before any template, wherever they stand in the table. So "Built 1 hour
    // ago" gets its own singular and isn't read as a number of hours.
    for (const auto& row : i18n::textPairRows()) {
        if (!isTemplate(row) && text == row.english) return row.spanish;
    }
    // The first template that matches wins, so the order of the rows is part of the result:
    // "Version {} is installed" must stand before "Version {}", which would take the whole rest as
    // its capture.
    for (const auto& row : i18n::textPairRows()) {
        if (!isTemplate(row)) continue;
        // The fixed parts around the placeholders: "STEP {} OF {}" gives "STEP ", " OF " and an
        // empty last piece. There is one capture fewer than there are pieces.
        std::vector<std::string> pieces;
        std::string_view en = row.english;
        for (std::size_t at; (at = en.find("{}")) != std::string_view::npos;
             en.remove_prefix(at + 2)) {
            pieces.emplace_back(en.substr(0, at));
        }
        pieces.emplace_back(en);
        const std::size_t k = pieces.size() - 1;
        std::vector<std::string_view> caps;
        // If the text is shorter than the first piece, substr returns what there is and the
        // comparison fails.
        bool ok = text.substr(0, pieces[0].size()) == pieces[0];
        std::size_t pos = pieces[0].size();
        for (std::size_t i = 1; ok && i < k; ++i) {
            // An empty middle piece gives no point at which to end the capture. The second test
            // makes sure there is something left after the one byte a capture needs.
            if (pieces[i].empty() || pos + 1 >= text.size()) {
                ok = false;
                break;
            }
            // Starting one byte late keeps the capture from being empty, and the first find
            // decides: in "STEP 1 OF 2 OF 3", pos is 5, the search starts at 6 and stops at the
            // first " OF ".
            const std::size_t f = text.find(pieces[i], pos + 1);
            if (f == std::string_view::npos) {
                ok = false;
                break;
            }
            caps.push_back(text.substr(pos, f - pos));
            pos = f + pieces[i].size();
        }
        const std::string& last = pieces[k];
        // The last piece is tied to the end of the text and its capture needs a byte too. "Version
        // 1.4.2 is installed" has 26 bytes, the first piece 8 and the last 13, so at least 22 are
        // needed and 5 are left for "1.4.2". The size is tested first because the subtraction
        // behind it would wrap for a shorter text.
        ok = ok && text.size() >= pos + last.size() + 1 &&
             text.substr(text.size() - last.size()) == last;
        if (!ok) continue;
        caps.push_back(text.substr(pos, text.size() - last.size() - pos));
        std::string out;
        std::string_view es = row.spanish;
        std::size_t n = 0;
        // Placeholders left to right: "{}" translated, "{=}" as it is, "{#}"
        // with its decimal points as commas.
        for (;;) {
            const std::size_t plain = es.find("{}");
            const std::size_t verbatim = es.find(i18n::verbatimPlaceholder);
            const std::size_t quantity = es.find(i18n::quantityPlaceholder);
            // npos is the largest value, so a kind that doesn't occur drops out of the minimum,
            // and the result is npos only when none is left.
            const std::size_t at = std::min({plain, verbatim, quantity});
            if (at == std::string_view::npos) break;
            out += es.substr(0, at);
            if (n < caps.size()) {
                std::string cap(caps[n]);
                // Only a point between two digits becomes a comma: "3.0" turns into "3,0". A
                // version such as "1.4.2" would turn into "1,4,2", which is why rows with versions
                // or paths use the verbatim placeholder.
                if (at == quantity)
                    for (std::size_t i = 1; i + 1 < cap.size(); ++i)
                        if (cap[i] == '.' && std::isdigit(static_cast<unsigned char>(cap[i - 1])) &&
                            std::isdigit(static_cast<unsigned char>(cap[i + 1])))
                            cap[i] = ',';
                out += at == plain ? reference(caps[n]) : cap;
            }
            ++n;
            // Passes the placeholder just handled: two bytes for "{}" and three for the others.
            es.remove_prefix(at + (at == plain ? 2 : 3));
        }
        out += es;
        return out;
    }
    return std::string(text);
}

TEST_F(Spanish, AgreesWithTheAlgorithmStepByStep) {
    // Each filler tries one rule: an empty capture, a plain value, a key, the separator, a text
    // that holds the middle piece " OF ", and a text with a row of its own.
    const std::vector<std::string> fillers = {"",      "7",      "Game",
                                              "  ·  ", "a OF b", "Built 1 hour ago"};
    std::vector<std::string> inputs;
    for (const auto& row : i18n::textPairRows()) {
        if (!isTemplate(row)) {
            inputs.emplace_back(row.english);
            continue;
        }
        std::vector<std::string> parts;  // pieces between placeholders
        std::string_view en = row.english;
        for (std::size_t at; (at = en.find("{}")) != std::string_view::npos;
             en.remove_prefix(at + 2)) {
            parts.emplace_back(en.substr(0, at));
        }
        parts.emplace_back(en);
        // Grows the texts one placeholder at a time, with every filler in every place: a row with
        // two placeholders gives 6 * 6 = 36 texts.
        std::vector<std::string> partial = {parts[0]};
        for (std::size_t i = 1; i < parts.size(); ++i) {
            std::vector<std::string> next;
            for (const auto& head : partial) {
                for (const auto& f : fillers) next.push_back(head + f + parts[i]);
            }
            partial = std::move(next);
        }
        for (const auto& s : partial) {
            inputs.push_back(s);
            // Near misses, which make four inputs of each text: the first byte gone, the last byte
            // gone, and the text twice in a row. A cut may split a character in two; both versions
            // work on bytes and must still agree. An empty text is left out because substr(1)
            // would throw on it.
            if (!s.empty()) {
                inputs.push_back(s.substr(1));
                inputs.push_back(s.substr(0, s.size() - 1));
                inputs.push_back(s + s);
            }
        }
    }
    for (const auto& input : inputs) {
        // Stops at the first difference, since one fault in the matching could otherwise print a
        // very long list.
        ASSERT_EQ(i18n::translate(input), reference(input)) << "\"" << input << "\"";
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// The navigation commands' composed toasts: the task's title is translated
// inside the refusal, a path inside the restart failure stays as it is.

// Spanish writes a decimal with a comma and sets a percent sign off with a
// space: in the rows themselves, where only names and versions keep their
// point (Python 3.8, Vulkan 1.1, SSE4.2), and in what the templates make of
// the launcher's numbers. A version or a path in a capture keeps its dots.
TEST_F(Spanish, DecimalsTakeACommaAndPercentsASpace) {
    // These are cut out of each Spanish text before the search for points, so "Python 3.8" passes
    // while "3.8 GB" in a row would fail.
    const std::string_view names[] = {"Python 3.8", "Vulkan 1.1", "SSE4.2"};
    for (const auto& row : i18n::textPairRows()) {
        std::string es = row.spanish;
        // Looks again from the start after each cut, until the name no longer occurs.
        for (std::string_view name : names)
            for (std::size_t at; (at = es.find(name)) != std::string::npos;)
                es.erase(at, name.size());
        // The first and last characters are left out, as a decimal point needs a digit on both
        // sides. Adding to i, not subtracting from the size, also holds for an empty text.
        for (std::size_t i = 1; i + 1 < es.size(); ++i) {
            const bool point = es[i] == '.' &&
                               std::isdigit(static_cast<unsigned char>(es[i - 1])) &&
                               std::isdigit(static_cast<unsigned char>(es[i + 1]));
            EXPECT_FALSE(point) << row.spanish;
        }
        const std::string_view en = row.english;
        // Checks rows whose English ends in the sign, templates included; the Spanish must have
        // the no-break space right before it.
        if (en.ends_with("%")) {
            EXPECT_TRUE(std::string_view(row.spanish).ends_with("\u00A0%")) << en;
        }
    }
    // In "frame 16.67 ms (2.10 render), 16.7 apart" all three captures are amounts and each gets
    // its comma. The last two cases hold digits around points as well, but their rows take the
    // capture as it is. In "Volume  ·  80%" the amount is found inside another capture.
    const EdgeCase cases[] = {
        {"free space", "3.0 GB free", "3,0 GB libres"},
        {"whole gigabytes", "12 GB free", "12 GB libres"},
        {"both sizes", "9.5 GB on that drive  (a build needs about 3.0 GB)",
         "9,5 GB en esa unidad  (una compilación necesita unos 3,0 GB)"},
        {"dialog", "5.0 GB free on that drive.", "5,0 GB libres en esa unidad."},
        {"the memory amount", "7.8 GB", "7,8 GB"},
        {"the folder note",
         "The launcher, its scripts and the zedavoiled code (0.2 GB). Move it by "
         "moving the whole folder.",
         "El launcher, sus scripts y el código zedavoilado (0,2 GB). Para moverlo, mueve la "
         "carpeta entera."},
        {"statistics", "frame 16.67 ms (2.10 render), 16.7 apart",
         "cuadro 16,67 ms (2,10 de render), 16,7 entre cuadros"},
        {"scale", "60 Hz, scale 1.25", "60 Hz, escala 1,25"},
        {"a game setting's value", "80%", "80\u00A0%"},
        {"a fractional value", "12.5%", "12,5\u00A0%"},
        {"joined with a label", "Volume  ·  80%", "Volume  ·  80\u00A0%"},
        {"a version stays", "Version 1.5.0 is available", "Versión 1.5.0 disponible"},
        {"a path stays", "Build folder changed: /data/v1.2/build",
         "Carpeta de compilación cambiada: /data/v1.2/build"},
    };
    for (const EdgeCase& c : cases) EXPECT_EQ(i18n::translate(c.input), c.expected) << c.what;
}

// One term for one thing, and screens named as they are labelled: the Home
// card "Updates" opens the Settings section "UPDATES", and no screen is
// labelled "Inicio" (Home has no label of its own).
TEST_F(Spanish, OneTermForTheUpdatesAndNoUnlabelledScreen) {
    std::string card = i18n::translate("Updates");
    // Raises ASCII letters alone; the bytes of an accented letter lie outside a to z and stay as
    // they are.
    for (char& c : card)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 0x20);
    EXPECT_EQ(i18n::translate("UPDATES"), card);
    // The search minds the case, so forms of the verb such as "inicia" inside a sentence pass.
    for (const auto& row : i18n::textPairRows())
        EXPECT_EQ(std::string_view(row.spanish).find("Inicio"), std::string_view::npos)
            << row.english;
}

TEST_F(Spanish, NavigationToasts) {
    // The quoted task title becomes the subject of the Spanish sentence, with an article and
    // without the quotes, so these texts can't be made by putting a translated title between the
    // marks. In the restart failure the reason is a sentence with a row of its own and is
    // translated, while the path inside it isn't.
    const EdgeCase cases[] = {
        {"busy task", "\"Building the game\" is still running: try again once it has ended.",
         "La compilación del juego sigue en marcha: vuelve a intentarlo cuando haya terminado."},
        {"busy background task",
         "\"Checking for updates\" is still running: try again once it has ended.",
         "La búsqueda de actualizaciones sigue en marcha: vuelve a intentarlo cuando haya "
         "terminado."},
        {"restart failure with a path",
         "Could not start the new launcher: The new launcher isn't there: /opt/Old saves/"
         "HBTLauncher. Close this one and start it again.",
         "No se pudo iniciar el nuevo launcher: El nuevo launcher no está: /opt/Old saves/"
         "HBTLauncher. Cierra este y vuelve a abrirlo."},
        {"blank at a folder's end",
         "The folder's path begins or ends with a blank, which the launcher cannot keep; rename "
         "the folder or choose another one.",
         "La ruta de la carpeta empieza o termina con un espacio, que el launcher no puede "
         "guardar; cambia el nombre de la carpeta o elige otra."},
        {"verified disc keeps its name", "Disc verified: Old saves.iso",
         "Disco verificado: Old saves.iso"},
    };
    for (const EdgeCase& c : cases) EXPECT_EQ(i18n::translate(c.input), c.expected) << c.what;
}

// The settings sheet's failures: the reason is the system's and goes as it
// is, a path in it included (not "Old partidas" through "{} saves").
TEST_F(Spanish, SettingsSheetFailuresKeepTheirReason) {
    // The second path contains the separator "  ·  ". The row with the fixed words has to win over
    // the one that splits at the separator, or the reason would be broken in two.
    const EdgeCase cases[] = {
        {"launcher.ini", "Could not save the settings: cannot write /data/Old saves/launcher.ini",
         "No se pudieron guardar los ajustes: cannot write /data/Old saves/launcher.ini"},
        {"shortcut", "No shortcut: cannot write /home/x/Old saves  ·  Desktop/a.desktop",
         "No se creó el acceso directo: cannot write /home/x/Old saves  ·  Desktop/a.desktop"},
    };
    for (const EdgeCase& c : cases) {
        EXPECT_EQ(i18n::translate(c.input), c.expected) << c.what;
    }
}

// ---------------------------------------------------------------------------
// The game settings sheet's toasts: the conflict's key name, label and page
// are the game's own texts in the UI language and stay as they are, even
// where one is also a catalogue key; a failed save keeps the system's reason.

TEST_F(Spanish, GameSettingsToasts) {
    // In the first case "Game" and "Play" are both keys, and looking them up would give "Juego"
    // and "Jugar" under labels the game shows in other words. The failed save has a second colon
    // in its reason; the capture runs to the end of the text, so everything after the first one is
    // kept.
    const EdgeCase cases[] = {
        {"conflict with captures that are keys", "Enter is already \"Game\" (Play).",
         "Enter ya se usa para «Game» (Play)."},
        {"conflict in Spanish names", "Espacio is already \"Saltar\" (Controles).",
         "Espacio ya se usa para «Saltar» (Controles)."},
        {"failed save with a path",
         "Could not save the game's settings: cannot write /data/Old saves/hbt.ini: No space left "
         "on device",
         "No se pudieron guardar los ajustes del juego: cannot write /data/Old saves/hbt.ini: No "
         "space left on device"},
        {"done", "Done: the game starts with these settings.",
         "Hecho: el juego se inicia con estos ajustes."},
    };
    for (const EdgeCase& c : cases) EXPECT_EQ(i18n::translate(c.input), c.expected) << c.what;
}
