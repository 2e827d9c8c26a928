/*
 * Defines the one gameSheet record and its accessors, which copy strings out and move them in.
 */
#include "screens/game_sheet_state.h"

#include <utility>

namespace screens {

GameSheetState gameSheet;

bool isCapturingKey() {
    return !gameSheet.capturingKey.empty();
}

std::string hoveredSettingHelp() {
    return gameSheet.hoveredHelp;
}

void setGameSheetPage(std::string page) {
    gameSheet.page = std::move(page);
}

}  // namespace screens
