// Test hooks of the font backend; only the text module and its tests include this.
#pragma once

#include <string>

namespace text {

// Shuts the fonts down, empties every cache and the atlas, clears the role
// table and lets fontconfig read its configuration (FONTCONFIG_FILE) afresh
// at the next start, so one test program can start the fonts under several
// configurations.
void resetFontsForTest();

// The opened face's family and style names, empty for a bad face number.
std::string faceFamily(int face);
std::string faceStyle(int face);

}  // namespace text
