// The task screen's outcome and failure cards: what a finished task did
// and, for a failed one, why and what to do next.
#include "screens/screens_internal.h"

namespace screens {

bool taskOutcomeCards(launcher::App&, float&, Vec2, Vec2) {
    return true;
}

}  // namespace screens
