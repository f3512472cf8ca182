#pragma once
// GLSL sources written once for both desktop GL 3.3 core and OpenGL ES 3.0: the bodies
// use only what both accept, and shader_source() puts the one version line in front.

#include <string>

namespace engine::shaders {

std::string shader_source(bool gles, const char* body);

extern const char* const lit_vertex;
extern const char* const lit_fragment;
extern const char* const sky_vertex;  // full-screen triangle, also used by the post passes
extern const char* const sky_fragment;
extern const char* const particle_vertex;
extern const char* const particle_fragment;
extern const char* const sprite_vertex;
extern const char* const sprite_fragment;
extern const char* const bright_fragment;
extern const char* const blur_fragment;
extern const char* const composite_fragment;

}  // namespace engine::shaders
