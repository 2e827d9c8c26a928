#include "text/glyph_atlas.h"

namespace text {

GlyphAtlas glyphAtlas;

}  // namespace text
