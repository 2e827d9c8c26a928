// The little state the game settings sheet keeps between frames: the page
// shown, the help of the setting last pointed at, the key cell waiting for a
// key and the action row waiting for its confirming click. One global record
// because the root pass (Esc), a screen name (the page) and the sheet footer
// (the help) read or set it without drawing the sheet.
//
// UI thread only. Lives for the whole process; resetScreenMemory empties it.
#pragma once

#include <string>

namespace screens {

struct GameSheetState {
    std::string page;          // English page name; empty: the first page
    std::string hoveredHelp;   // in the UI language
    std::string capturingKey;  // the setting whose key cell waits; empty: none
    std::string confirmKey;    // the action row waiting for its second click
    double confirmUntil = 0;   // ui::ctx.now at which that wait ends
};

extern GameSheetState gameSheet;

// A key cell waits for a key: the root pass leaves Esc to it.
bool isCapturingKey();
std::string hoveredSettingHelp();
// Any name is taken; a page the description lacks shows its first page.
void setGameSheetPage(std::string page);

}  // namespace screens
