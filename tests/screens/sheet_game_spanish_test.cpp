// The game settings sheet in Spanish: every page of the stand-in game's
// description drawn in every state the sheet has, against the untranslated
// text dump, which may then hold only the game's own texts (its labels,
// sections, pages, choices, key names and help, which come in the UI
// language already); and the sheet's composed toasts have their rows.
#include "fixtures/spanish_check.h"
#include "launcher/app.h"
#include "screens/game_sheet_state.h"
#include "screens/nav.h"
#include "screens/pieces.h"
#include "tests/screens/game_sheet_world.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using screens::gameSheet;
using screentest::World;

// Every text of the description, as given and in heading capitals.
void collect(const launcher::Json& v, std::set<std::string>& out) {
    if (v.type == launcher::Json::Type::String) {
        out.insert(v.string);
        out.insert(screens::upperCaseLatin(v.string));
    }
    if (v.array)
        for (const launcher::Json& e : *v.array) collect(e, out);
    if (v.object)
        for (const auto& [key, e] : *v.object) collect(e, out);
}

bool theGamesOwn(const std::string& line, const std::set<std::string>& texts) {
    for (const std::string& t : texts)
        if (t.rfind(line, 0) == 0) return true;  // whole, or cut to its box
    return false;
}

TEST(GameSheetSpanish, EveryPageShowsOnlyCatalogueTextsAndTheGamesOwn) {
    World::useFonts();
    World world;
    ASSERT_TRUE(world.ready());
    if (testfiles::hostPython().empty()) GTEST_SKIP() << "no Python 3.8";
    ASSERT_TRUE(gamesheet::useDemoDescription(world));
    world.app.uiLanguage = 1;
    i18n::setLanguage(i18n::Spanish);
    const std::size_t before = spanishcheck::dumped().size();
    screens::nav.sheet = screens::Sheet::GameSettings;
    gamesheet::bodyY = gamesheet::kY - 300;
    for (const char* page : {"Display", "Sound", "Controls", "Language"}) {
        screens::setGameSheetPage(page);
        gamesheet::sheetFrame(world);
    }
    // A capture, an armed action, a running game, no description.
    screens::setGameSheetPage("Controls");
    gameSheet.capturingKey = "key.map";
    gameSheet.confirmKey = "controls.preset_wasd";
    gameSheet.confirmUntil = world.now + 10;
    gamesheet::sheetFrame(world);
    world.app.gameRunning = true;
    gamesheet::sheetFrame(world);
    world.app.gameRunning = false;
    launcher::GameSettings& gs = world.app.gameSettings;
    const launcher::Json schema = gs.schema;
    gs.schema = launcher::Json{};
    for (const char* status : {"", "not built", "no settings"}) {
        gs.status = status;
        gamesheet::sheetFrame(world);
    }
    gamesheet::bodyY = gamesheet::kY;

    std::set<std::string> texts;
    collect(schema, texts);
    const std::string missed = spanishcheck::dumped().substr(before);
    for (const std::string& line : testfiles::readLines(spanishcheck::dumpFile())) {
        if (missed.find(line) == std::string::npos) continue;
        EXPECT_TRUE(theGamesOwn(line, texts)) << "no Spanish row: \"" << line << "\"";
    }
}

TEST(GameSheetSpanish, ComposedTexts) {
    const std::string path = spanishcheck::base().string();
    spanishcheck::expectSpanish("Espacio is already \"Saltar\" (Controles).", "conflict");
    spanishcheck::expectSpanish("Could not save the game's settings: cannot write " + path +
                                    "/hbt.ini (File too large)",
                                "failed save");
    for (const char* text : {"Done: the game starts with these settings.", "Click again to confirm",
                             "Press a key...", "Restore this page's defaults", "Loading..."})
        spanishcheck::expectSpanish(text, text);
}

}  // namespace
