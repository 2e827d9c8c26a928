/*
 * Wraps the two embedded SPIR-V arrays, private to this unit, as pointer and byte count.
 */
#include "gfx/shader_code.h"

namespace gfx {
namespace {
using std::uint32_t;
#include "instance.frag.h"
#include "instance.vert.h"
}  // namespace

ShaderCode vertexShaderCode() {
    return {kInstanceVert, sizeof kInstanceVert};
}
ShaderCode fragmentShaderCode() {
    return {kInstanceFrag, sizeof kInstanceFrag};
}

}  // namespace gfx
