/*
 * Holds the GLSL bodies for drawing lit meshes, sky, particles and sprites, and for the bloom and
 * colour grading passes. The bodies carry no version line, so each has to go through shader_source
 * before it is compiled. Vertex and fragment bodies meet through the names and types of their
 * outputs and inputs. The bright, blur and composite fragments read v_ndc, which sky_vertex
 * writes, so that one screen-covering triangle can serve them as well as the sky. Uniform names
 * are the contract with the C++ side, and renaming one here breaks its lookup there.
 */
#include "engine/render/shaders.hpp"

namespace engine::shaders {

// Joins the prelude and one body into a complete source. The body must be a non-null, terminated
// string.
std::string shader_source(bool gles, const char* body) {
  // GLSL allows only white space and comments before #version, so the prelude has to come first.
  // The ES variant also sets float precision, because ES fragment shaders have no default for it
  // and would not compile.
  const char* prelude = gles ? "#version 300 es\nprecision highp float;\nprecision highp int;\n"
                             : "#version 330 core\n";
  return std::string(prelude) + body;
}

// Fog and clouds are shared by everything lit, so they live in one block of functions.
// Fog is shared by everything lit, so it lives in one block.
#define SEPAR_FOG_GLSL                                                              \
  "uniform int u_fog_mode;\n"                                                       \
  "uniform vec3 u_fog_params;\n"                                                    \
  "uniform vec3 u_camera_pos;\n"                                                    \
  "float fog_amount(vec3 world) {\n"                                                \
  "  float d = distance(world, u_camera_pos);\n"                                    \
  "  if (u_fog_mode == 1) return clamp((d - u_fog_params.x) / max(u_fog_params.y - u_fog_params.x, 0.001), 0.0, 1.0);\n" \
  "  if (u_fog_mode == 2) return 1.0 - exp(-u_fog_params.z * d);\n"                 \
  "  return 0.0;\n"                                                                 \
  "}\n"

// Faces are flat, so sun and ambient light are the same at every pixel of a triangle and
// computing them per vertex is exact. What varies across a face (fog, cloud shadows,
// highlights, point lights) stays per pixel: one big water quad spans the whole fog range.
const char* const lit_vertex = R"(
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec2 a_uv;
layout(location = 3) in vec4 a_color;
layout(location = 4) in vec4 a_model0;
layout(location = 5) in vec4 a_model1;
layout(location = 6) in vec4 a_model2;
layout(location = 7) in vec4 a_model3;
uniform mat4 u_view_proj;
uniform vec3 u_sun_dir;    // toward the sun
uniform vec3 u_sun_color;  // colour times intensity
uniform vec3 u_ambient_sky;
uniform vec3 u_ambient_ground;
out vec3 v_world;
out vec3 v_normal;
out vec2 v_uv;
out vec4 v_color;
out vec3 v_ambient;
out vec3 v_sun;
void main() {
  mat4 model = mat4(a_model0, a_model1, a_model2, a_model3);
  vec4 world = model * vec4(a_position, 1.0);
  v_world = world.xyz;
  // Models are translate-rotate-scale, so the inverse transpose is the matrix with each
  // column divided by its squared length: far cheaper per vertex than inverse().
  mat3 m = mat3(model);
  vec3 n = normalize(m * (a_normal / vec3(dot(m[0], m[0]), dot(m[1], m[1]), dot(m[2], m[2]))));
  v_normal = n;
  v_uv = a_uv;
  v_color = a_color;
  v_ambient = mix(u_ambient_ground, u_ambient_sky, n.y * 0.5 + 0.5);
  v_sun = u_sun_color * max(dot(n, u_sun_dir), 0.0);
  gl_Position = u_view_proj * world;
}
)";

// The fog block comes first because it also declares u_camera_pos, which the highlight needs. In
// fog mode 1 with x 50 and y 150, a point 100 away is half fogged. Clouds dim the sun and its
// highlight but not ambient or point light. Point lights fall off as (1 - d/range) squared: at
// half range a facing surface gets 0.25 of the colour, and one turned away still gets 0.05.
// u_point_count must not exceed 8, the size of the arrays. Fog is mixed in last so that highlights
// and emission fade too, while alpha stays unfogged.
const char* const lit_fragment = SEPAR_FOG_GLSL R"(
in vec3 v_world;
in vec3 v_normal;
in vec2 v_uv;
in vec4 v_color;
in vec3 v_ambient;
in vec3 v_sun;
uniform vec4 u_base_color;
uniform vec3 u_emission;
uniform float u_specular;
uniform float u_shininess;
uniform int u_unlit;
uniform int u_has_texture;
uniform sampler2D u_texture;
uniform vec3 u_sun_dir;
uniform vec3 u_sun_color;
uniform vec3 u_fog_color;
uniform int u_point_count;
uniform vec4 u_point_pos_range[8];
uniform vec3 u_point_color[8];
uniform int u_clouds;
uniform vec4 u_cloud_params;  // scale, darkness, coverage
uniform vec2 u_cloud_offset;
layout(location = 0) out vec4 frag_color;

float hash(vec2 p) {
  p = fract(p * vec2(123.34, 456.21));
  p += dot(p, p + 45.32);
  return fract(p.x * p.y);
}
float value_noise(vec2 p) {
  vec2 i = floor(p);
  vec2 f = fract(p);
  f = f * f * (3.0 - 2.0 * f);
  float a = hash(i), b = hash(i + vec2(1.0, 0.0));
  float c = hash(i + vec2(0.0, 1.0)), d = hash(i + vec2(1.0, 1.0));
  return mix(mix(a, b, f.x), mix(c, d, f.x), f.y);
}
float cloud_light(vec3 world) {
  vec2 p = (world.xz + u_cloud_offset) * u_cloud_params.x;
  float n = value_noise(p) * 0.68 + value_noise(p * 2.3 + 7.1) * 0.32;
  float cover = smoothstep(1.0 - u_cloud_params.z - 0.15, 1.0 - u_cloud_params.z + 0.15, n);
  return 1.0 - cover * u_cloud_params.y;
}

void main() {
  vec4 albedo = u_base_color * v_color;
  if (u_has_texture != 0) albedo *= texture(u_texture, v_uv);
  float fog = fog_amount(v_world);
  if (u_unlit != 0) {
    frag_color = vec4(mix(albedo.rgb + u_emission, u_fog_color, fog), albedo.a);
    return;
  }
  float shade = u_clouds != 0 ? cloud_light(v_world) : 1.0;
  vec3 light = v_ambient + v_sun * shade;
  vec3 c = albedo.rgb;
  vec3 highlight = vec3(0.0);
  if (u_specular > 0.05 || u_point_count > 0) {
    vec3 n = normalize(v_normal);
    if (u_specular > 0.05) {
      vec3 view = normalize(u_camera_pos - v_world);
      vec3 h = normalize(u_sun_dir + view);
      float ndl = dot(n, u_sun_dir);
      highlight = u_sun_color * (u_specular * pow(max(dot(n, h), 0.0), u_shininess) * step(0.0, ndl) * shade);
    }
    for (int i = 0; i < u_point_count; ++i) {
      vec3 to_light = u_point_pos_range[i].xyz - v_world;
      float range = u_point_pos_range[i].w;
      float d2 = dot(to_light, to_light);
      if (d2 < range * range) {
        float d = sqrt(d2);
        float fall = 1.0 - d / range;
        light += u_point_color[i] * (fall * fall * (max(dot(n, to_light / max(d, 0.0001)), 0.0) * 0.8 + 0.2));
      }
    }
  }
  c = c * light + highlight + u_emission;
  frag_color = vec4(mix(c, u_fog_color, fog), albedo.a);
}
)";

// Needs no vertex attributes, just a draw of three vertices starting at 0: ID 1 gives x = 4 - 1 =
// 3 and ID 2 gives y = 4 - 1 = 3. Depth comes out as exactly 1, so against a buffer cleared to 1
// the depth test must accept equal values or no sky appears.
const char* const sky_vertex = R"(
out vec2 v_ndc;
void main() {
  // One triangle that covers the screen: (-1,-1), (3,-1), (-1,3).
  vec2 p = vec2(float((gl_VertexID & 1) << 2) - 1.0, float((gl_VertexID & 2) << 1) - 1.0);
  v_ndc = p;
  // At the far plane, so the sky drawn after the scene only fills what nothing covers.
  gl_Position = vec4(p, 1.0, 1.0);
}
)";

// Unprojects the pixel at the near and far planes and takes the difference as the view ray. Each
// point is divided by its own w before subtracting, otherwise the direction would be wrong under
// perspective. Rays below the horizon clamp to u_horizon. The power 400 term is the tight sun disc
// and the power 12 term the wide glow; looking straight at the sun they add 1.62 times
// u_sun_color.
const char* const sky_fragment = R"(
in vec2 v_ndc;
uniform mat4 u_inverse_view_proj;
uniform vec3 u_zenith;
uniform vec3 u_horizon;
uniform vec3 u_sun_dir;
uniform vec3 u_sun_color;
layout(location = 0) out vec4 frag_color;
void main() {
  vec4 a = u_inverse_view_proj * vec4(v_ndc, -1.0, 1.0);
  vec4 b = u_inverse_view_proj * vec4(v_ndc, 1.0, 1.0);
  vec3 dir = normalize(b.xyz / b.w - a.xyz / a.w);
  float up = clamp(dir.y, 0.0, 1.0);
  vec3 c = mix(u_horizon, u_zenith, pow(up, 0.6));
  float sun = max(dot(dir, u_sun_dir), 0.0);
  c += u_sun_color * (pow(sun, 400.0) * 1.5 + pow(sun, 12.0) * 0.12);
  frag_color = vec4(c, 1.0);
}
)";

// Spreads each quad along the camera's right and up vectors so that it faces the viewer. Corners
// must run from -0.5 to 0.5 for the uv to cover 0 to 1, which makes w the full side length: with w
// = 2, corner (0.5, -0.5) lands 1 right and 1 down of the centre.
const char* const particle_vertex = R"(
layout(location = 0) in vec2 a_corner;
layout(location = 1) in vec4 a_centre_size;
layout(location = 2) in vec4 a_color;
uniform mat4 u_view_proj;
uniform vec3 u_camera_right;
uniform vec3 u_camera_up;
out vec2 v_uv;
out vec4 v_color;
void main() {
  vec3 p = a_centre_size.xyz + (u_camera_right * a_corner.x + u_camera_up * a_corner.y) * a_centre_size.w;
  v_uv = a_corner + 0.5;
  v_color = a_color;
  gl_Position = u_view_proj * vec4(p, 1.0);
}
)";

// Without a texture the quad becomes a soft disc: alpha is full at the centre, half at r = 0.5 and
// zero from r = 1, so the quad's corners vanish. Only alpha fades; the colour is not
// premultiplied.
const char* const particle_fragment = R"(
in vec2 v_uv;
in vec4 v_color;
uniform int u_has_texture;
uniform sampler2D u_texture;
layout(location = 0) out vec4 frag_color;
void main() {
  vec4 c = v_color;
  if (u_has_texture != 0) {
    c *= texture(u_texture, v_uv);
  } else {
    float r = length(v_uv * 2.0 - 1.0);
    float a = clamp(1.0 - r, 0.0, 1.0);
    c.a *= a * a * (3.0 - 2.0 * a);
  }
  frag_color = c;
}
)";

// Positions are already in world space, so there is no model matrix.
const char* const sprite_vertex = R"(
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_color;
uniform mat4 u_view_proj;
out vec2 v_uv;
out vec4 v_color;
void main() {
  v_uv = a_uv;
  v_color = a_color;
  gl_Position = u_view_proj * vec4(a_position, 1.0);
}
)";

// In mode 1, v runs across the line and e is 1 along its middle, 0 at both edges. Alpha is full
// for v from 0.35 to 0.65, and the core is whitened after the alpha fade so that the added white
// follows it. Mode 2 shapes the blot only when no texture supplies the shape.
const char* const sprite_fragment = R"(
in vec2 v_uv;
in vec4 v_color;
uniform int u_mode;  // 0 flat, 1 soft across the width (lines), 2 round blot (decals)
uniform int u_has_texture;
uniform sampler2D u_texture;
layout(location = 0) out vec4 frag_color;
void main() {
  vec4 c = v_color;
  if (u_has_texture != 0) c *= texture(u_texture, v_uv);
  if (u_mode == 1) {
    float e = 1.0 - abs(v_uv.y * 2.0 - 1.0);
    c.a *= smoothstep(0.0, 0.7, e);
    c.rgb += vec3(smoothstep(0.55, 1.0, e) * 0.6) * c.a;
  } else if (u_mode == 2 && u_has_texture == 0) {
    float r = length(v_uv * 2.0 - 1.0);
    c.a *= 1.0 - smoothstep(0.35, 1.0, r);
  }
  frag_color = c;
}
)";

// Measures brightness by the largest channel, so a strong pure blue counts as much as white. The
// soft knee is 0.25 wide: with a threshold of 0.9, a value of 0.9 gives nothing, 1.025 passes half
// and 1.15 passes whole.
const char* const bright_fragment = R"(
in vec2 v_ndc;
uniform sampler2D u_source;
uniform vec2 u_texel;
uniform float u_threshold;
layout(location = 0) out vec4 frag_color;
void main() {
  vec2 uv = v_ndc * 0.5 + 0.5;
  // Four taps while shrinking so small bright spots are not lost between samples.
  vec3 c = texture(u_source, uv + u_texel * vec2(-1.0, -1.0)).rgb + texture(u_source, uv + u_texel * vec2(1.0, -1.0)).rgb +
           texture(u_source, uv + u_texel * vec2(-1.0, 1.0)).rgb + texture(u_source, uv + u_texel * vec2(1.0, 1.0)).rgb;
  c *= 0.25;
  float lum = max(c.r, max(c.g, c.b));
  float k = smoothstep(u_threshold, u_threshold + 0.25, lum);
  frag_color = vec4(c * k, 1.0);
}
)";

const char* const blur_fragment = R"(
in vec2 v_ndc;
uniform sampler2D u_source;
uniform vec2 u_step;
layout(location = 0) out vec4 frag_color;
void main() {
  vec2 uv = v_ndc * 0.5 + 0.5;
  vec3 c = texture(u_source, uv).rgb * 0.227;
  c += (texture(u_source, uv + u_step * 1.385).rgb + texture(u_source, uv - u_step * 1.385).rgb) * 0.316;
  c += (texture(u_source, uv + u_step * 3.231).rgb + texture(u_source, uv - u_step * 3.231).rgb) * 0.070;
  frag_color = vec4(c, 1.0);
}
)";

// Bloom is added before exposure and tint so that it is graded with the scene. Saturation above 1
// pushes colours away from their grey, and contrast pivots on 0.5: at 1.08, 0.9 becomes 0.932.
// Both can leave the 0 to 1 range, hence the clamp at the end. The vignette starts at r = 0.55; in
// the corners r is about 1.35, where a strength of 0.35 leaves roughly 66% of the light.
const char* const composite_fragment = R"(
in vec2 v_ndc;
uniform sampler2D u_scene;
uniform sampler2D u_bloom;
uniform int u_bloom_on;
uniform float u_bloom_strength;
uniform float u_exposure;
uniform float u_contrast;
uniform float u_saturation;
uniform vec3 u_tint;
uniform float u_vignette;
layout(location = 0) out vec4 frag_color;
void main() {
  vec2 uv = v_ndc * 0.5 + 0.5;
  vec3 c = texture(u_scene, uv).rgb;
  if (u_bloom_on != 0) c += texture(u_bloom, uv).rgb * u_bloom_strength;
  c *= u_exposure * u_tint;
  float luma = dot(c, vec3(0.2126, 0.7152, 0.0722));
  c = mix(vec3(luma), c, u_saturation);
  c = (c - 0.5) * u_contrast + 0.5;
  float r = length(v_ndc * vec2(0.9, 1.0));
  c *= 1.0 - u_vignette * smoothstep(0.55, 1.45, r);
  frag_color = vec4(clamp(c, 0.0, 1.0), 1.0);
}
)";


}  // namespace engine::shaders
