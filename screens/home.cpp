// The home screen ("--screen home"): Play, the last run and the Setup,
// Saves and Updates cards.
#include "screens/screens_internal.h"

namespace screens {

void drawHome(Vec2, Vec2) {}

bool homeCard(std::string_view, std::uint32_t, std::uint32_t, std::string_view, std::string_view,
              std::uint32_t, Vec2, Vec2) {
    return false;
}

}  // namespace screens
