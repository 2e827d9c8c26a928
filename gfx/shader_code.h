// The two SPIR-V 1.3 modules (instance quad vertex shader, shape coverage
// fragment shader), compiled from gfx/shaders at build time and embedded.
#pragma once

#include <cstddef>
#include <cstdint>

namespace gfx {

struct ShaderCode {
    const std::uint32_t* words;
    std::size_t bytes;
};

ShaderCode vertexShaderCode();
ShaderCode fragmentShaderCode();

}  // namespace gfx
