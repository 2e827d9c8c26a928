#include "gfx/atlas_texture.h"

namespace gfx {

GlyphTexture* glyphTexture = nullptr;

}  // namespace gfx
