// The game settings sheet in the screen world: a description loaded into
// the world's App (the stand-in game's own, or one of the test's), the body
// drawn where the sheet overlay puts it in a 1100 x 700 window, widgets
// found by id (the tabs, cells, arrows and sliders share their labels), and
// hbt.ini read back.
#pragma once

#include "fixtures/test_files.h"
#include "launcher/app.h"
#include "screens/screens_internal.h"
#include "screens/sheet_game.h"
#include "tests/screens/screen_world.h"
#include "ui/core_internal.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <string_view>

namespace gamesheet {

namespace fs = std::filesystem;
using screentest::World;

// The body's place in the sheet overlay of a 1100 x 700 window at scale 1.
inline constexpr float kX = 452, kY = 148, kW = 616;
// The body's top in the frames below: a test of a long page raises it, as
// the overlay's scroll area would.
inline float bodyY = kY;

// Points the world's game settings at its build folder and reads the
// description written there; false when it was refused.
inline bool useDescriptionFile(World& world) {
    launcher::GameSettings& gs = world.app.gameSettings;
    gs.buildDir = world.folder.build;
    gs.iniPath = world.folder.build / "hbt.ini";
    gs.schemaPath = world.folder.build / "settings_schema.json";
    gs.status.clear();
    gs.parseSchema();
    return gs.schema.type == launcher::Json::Type::Object;
}

inline bool useDescription(World& world, const std::string& json) {
    std::error_code ec;
    fs::create_directories(world.folder.build, ec);
    return testfiles::writeText(world.folder.build / "settings_schema.json", json) &&
           useDescriptionFile(world);
}

// The stand-in game's description, as `hbt --settings-json` writes it.
inline bool useDemoDescription(World& world) {
    const std::string& python = testfiles::hostPython();
    if (python.empty()) return false;
    std::error_code ec;
    fs::create_directories(world.folder.build, ec);
    const std::string command =
        "'" + python +
        "' -c 'import sys; sys.path.insert(0, sys.argv[1]); import hbt_game; "
        "sys.exit(hbt_game.main(sys.argv[2:]))' '" HBT_DEMO_PORT "/tools' --settings-json '" +
        (world.folder.build / "settings_schema.json").string() + "'";
    return std::system(command.c_str()) == 0 && useDescriptionFile(world);
}

// One frame of the body; its returned y.
inline float sheetFrame(World& world, float width = kW) {
    float end = 0;
    world.frame([&] { end = screens::gameSettingsSheet(world.app, {kX, bodyY}, {width, 0}); });
    return end;
}

inline std::function<void()> sheetBody(World& world) {
    return [&world] { screens::gameSettingsSheet(world.app, {kX, bodyY}, {kW, 0}); };
}

// Ids as the body makes them (no scope around it here).
inline ui::Id tabId(std::string_view page) {
    return ui::idOf("#tab", screens::pageTabHash(page));
}
inline ui::Id scopedId(std::string_view key, std::string_view label) {
    ui::pushId(key);
    const ui::Id id = ui::idOf(label);
    ui::popId();
    return id;
}
inline ui::Id cellId(std::string_view key) {
    return scopedId(key, "#bind");
}

// The widget of the last frame with this id; a failure and an empty record
// when there is none.
inline ui::ItemRecord byId(ui::Id id, std::string_view what) {
    for (const ui::ItemRecord& r : ui::itemLog.items)
        if (r.id == id) return r;
    ADD_FAILURE() << "no widget for " << what << " in the last frame";
    return {};
}
inline bool drawn(ui::Id id) {
    for (const ui::ItemRecord& r : ui::itemLog.items)
        if (r.id == id) return true;
    return false;
}

inline void pointAtBox(const ui::ItemRecord& r) {
    World::pointAt(r.box.position.x + r.box.size.x / 2, r.box.position.y + r.box.size.y / 2);
}

// Hover, press and release of a mouse button (0 left, 1 right) over the widget.
inline void clickId(World& world, ui::Id id, std::string_view what, int button = 0) {
    pointAtBox(byId(id, what));
    world.frame(sheetBody(world));
    platform::input.buttonDown[button] = platform::input.buttonPressed[button] = true;
    world.frame(sheetBody(world));
    platform::input.buttonDown[button] = false;
    platform::input.buttonReleased[button] = true;
    world.frame(sheetBody(world));
}
inline void rightClickId(World& world, ui::Id id, std::string_view what) {
    clickId(world, id, what, 1);
}

// The value of `key` in the world's hbt.ini; "" when it has no such line.
inline std::string iniValue(const World& world, std::string_view key) {
    const std::string prefix = std::string(key) + "=";
    for (const std::string& line : testfiles::readLines(world.folder.build / "hbt.ini"))
        if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
    return "";
}

}  // namespace gamesheet
