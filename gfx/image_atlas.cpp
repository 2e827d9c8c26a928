#include "gfx/image_atlas.h"

namespace gfx {

ImageAtlas imageAtlas;

}  // namespace gfx
