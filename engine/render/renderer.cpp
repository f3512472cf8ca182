/*
 * Draws a render scene with OpenGL or OpenGL ES. Each frame, render() works out one shared frame
 * description, gathers meshes, quads and particles into streaming buffers, and draws them in a
 * fixed order into an offscreen target, which is then resolved, optionally bloomed and graded, and
 * copied to the window. Meshes and textures live in tables keyed by handle id, and a handle that
 * is not in its table is skipped or treated as untextured. The passes hand GL state on to one
 * another, such as depth writes, culling and the bound program, so their order matters. Everything
 * here needs the GL context to be current, destruction included.
 */
#include "engine/render/renderer.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>
#include <vector>

#include <epoxy/gl.h>

#include "engine/render/gl_program.hpp"
#include "engine/render/program_cache.hpp"
#include "engine/render/shaders.hpp"

namespace engine {

namespace {

// GL objects of one uploaded mesh. The vertex array remembers the vertex layout and the index
// buffer, so a draw binds only that and then points the instance attributes at its matrices.
struct gpu_mesh {
  GLuint vao = 0, vbo = 0, ibo = 0;
  std::vector<submesh> submeshes;
  glm::vec3 centre{0.0f};  // bounding sphere in model space
  float radius = 0.0f;
};

struct gpu_texture {
  GLuint id = 0;
  int width = 0, height = 0, channels = 4;
};

// One colour texture, optionally drawn through a multisampled twin and resolved into it.
struct render_target {
  GLuint fbo = 0, color = 0, depth = 0;
  GLuint msaa_fbo = 0, msaa_color = 0, msaa_depth = 0;
  glm::ivec2 size{0};
  int samples = 0;
  bool with_depth = false;

  // Deletes what exists and resets every field. The zeroed fbo is what makes the next ensure()
  // build the target anew, and calling this twice does no harm.
  void release() {
    if (fbo) glDeleteFramebuffers(1, &fbo);
    if (color) glDeleteTextures(1, &color);
    if (depth) glDeleteRenderbuffers(1, &depth);
    if (msaa_fbo) glDeleteFramebuffers(1, &msaa_fbo);
    if (msaa_color) glDeleteRenderbuffers(1, &msaa_color);
    if (msaa_depth) glDeleteRenderbuffers(1, &msaa_depth);
    *this = {};
  }

  void ensure(glm::ivec2 want, int want_samples, bool want_depth) {
    // Called every frame, so an unchanged request must cost nothing. Any difference in size,
    // samples or depth rebuilds the whole target and loses its contents.
    if (fbo && want == size && want_samples == samples && want_depth == with_depth) return;
    release();
    size = want;
    samples = want_samples;
    with_depth = want_depth;
    glGenTextures(1, &color);
    glBindTexture(GL_TEXTURE_2D, color);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size.x, size.y, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // The texture has no mipmaps, so the minifying filter must be one that does not ask for them,
    // or the texture would be incomplete and could not be sampled.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, 0);
    // Depth belongs to the framebuffer that is drawn into. With multisampling that is the twin,
    // which gets its own depth below, so the plain one needs none.
    if (with_depth && samples == 0) {
      glGenRenderbuffers(1, &depth);
      glBindRenderbuffer(GL_RENDERBUFFER, depth);
      glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, size.x, size.y);
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    }
    if (samples > 0) {
      glGenFramebuffers(1, &msaa_fbo);
      glBindFramebuffer(GL_FRAMEBUFFER, msaa_fbo);
      glGenRenderbuffers(1, &msaa_color);
      glBindRenderbuffer(GL_RENDERBUFFER, msaa_color);
      glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, size.x, size.y);
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, msaa_color);
      glGenRenderbuffers(1, &msaa_depth);
      glBindRenderbuffer(GL_RENDERBUFFER, msaa_depth);
      glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT24, size.x, size.y);
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, msaa_depth);
    }
  }

  // Where the passes draw. The colour texture holds the picture only after resolve() when this is
  // the multisampled twin.
  GLuint draw_fbo() const { return samples > 0 ? msaa_fbo : fbo; }

  void resolve() const {
    if (samples == 0) return;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, msaa_fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
    // Source and destination rectangles are the same size, as a multisample resolve requires. Only
    // colour is copied, since nothing later reads the depth.
    glBlitFramebuffer(0, 0, size.x, size.y, 0, 0, size.x, size.y, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  }
};

// A run of matrices drawn with one instanced call. The mesh and material are borrowed from the
// mesh table and the scene's items, so a batch is good only for the frame that gathered it.
struct instance_batch {
  const gpu_mesh* mesh = nullptr;
  std::size_t sub = 0;
  const material* mat = nullptr;
  std::size_t first = 0;  // into the frame's instance matrices
  std::size_t count = 0;
};

// A run of vertices that share every piece of state sprite_pass() sets; first and count are in
// vertices, not quads.
struct sprite_batch {
  std::size_t first = 0, count = 0;
  texture_handle texture;
  int mode = 0;
  blend_mode blend = blend_mode::alpha;
  bool depth_test = true;
};

// A mat4 attribute takes four locations, one per column, so the instance matrix fills 4 to 7,
// after the mesh's own attributes 0 to 3.
constexpr GLuint attr_instance = 4;

void set_blend(blend_mode b) {
  glEnable(GL_BLEND);
  // Alpha blending treats the alpha channel apart so that the target stays opaque. Source alpha
  // 0.5 over 1 gives 0.5 + 1 * 0.5 = 1; with the colour factors it would be 0.25 + 0.5 = 0.75.
  if (b == blend_mode::additive) glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  else glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

// Orphans and refills a streaming buffer, growing it when needed.
void stream(GLuint buffer, std::size_t& capacity, const void* data, std::size_t bytes) {
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  // At least doubling keeps reallocations rare. From a capacity of 1000 bytes, a request for 1200
  // grows it to 2000 and one for 5000 to 5000.
  if (bytes > capacity) capacity = std::max(bytes, capacity * 2);
  // Passing no data gives the buffer fresh storage on each call, so the driver need not wait for
  // draws that still read the old contents.
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(capacity), nullptr, GL_STREAM_DRAW);
  if (bytes > 0) glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), data);
}

// Points into the mesh table and the scene's items, which must stay unchanged until the frame is
// drawn. The depth is the distance in front of the camera along its view direction.
struct transparent_draw {
  const gpu_mesh* mesh;
  std::size_t sub;
  const material* mat;
  const glm::mat4* transform;
  float depth;
};

// What the mesh gather leaves for the passes after it. The opaque batches stay in the
// renderer's scratch; transparent draws are sorted far to near and their matrices follow the
// batches' in the instance buffer, from `transparent_first` on.
struct mesh_draws {
  std::vector<transparent_draw> transparent;
  std::size_t transparent_first = 0;
};

// Half open: from is the first batch and to is one past the last, so an empty layer has both
// equal.
struct batch_range {
  std::size_t from = 0, to = 0;
};

// Sprite batches by layer, in the order they are gathered; the passes draw them in another.
struct sprite_layers {
  batch_range decals, lines, bars, panels, sprites;
};

struct particle_draw {
  const particle_system* system;
  std::size_t first, count;
};

// One frame as every pass sees it, worked out once: the camera fitted to the window, the sun,
// the two sizes, and the counters each pass adds to.
struct frame {
  const render_scene& scene;
  const environment& env;
  const quality_settings& quality;
  frame_stats& stats;
  camera_params camera;
  glm::mat4 view, view_proj;
  frustum view_frustum;
  glm::vec3 cam_right, cam_up;
  glm::vec3 to_sun, sun_color;
  glm::ivec2 size;         // the scene target, after the resolution scale
  glm::ivec2 target_size;  // the window
  int samples;             // multisampling of the scene target
};

// Fills the frame by position, so the values in the return must keep the order of the struct's
// fields. A 1280 by 720 window at a resolution scale of 1 and a dynamic scale of 0.75 gives a
// scene of 960 by 540; the lower bound of 1 keeps a tiny window from asking for an empty target.
frame frame_of(const render_scene& scene, const camera_params& view_camera, glm::ivec2 target_size,
               const quality_settings& quality, float dynamic_scale, frame_stats& stats) {
  // View, projection and frustum all come from this fitted camera, so culling agrees with what is
  // drawn.
  const camera_params camera = fitted_to(view_camera, target_size);
  const glm::mat4 view = view_matrix(camera);
  const glm::mat4 view_proj = projection_matrix(camera) * view;
  const environment& env = scene.env;
  return {scene,
          env,
          quality,
          stats,
          camera,
          view,
          view_proj,
          frustum_of(view_proj),
          camera.rotation * glm::vec3(1, 0, 0),
          camera.rotation * glm::vec3(0, 1, 0),
          -glm::normalize(env.sun.direction),
          env.sun.color * env.sun.intensity,
          glm::max(glm::ivec2(glm::vec2(target_size) * (quality.resolution_scale * dynamic_scale)), glm::ivec2(1)),
          target_size,
          // A scene drawn smaller than the quality asks is scaled up and blurred anyway: its
          // samples would cost full price for edges no one sees.
          dynamic_scale < 1.0f ? 0 : quality.msaa_samples};
}

}  // namespace

// All GL objects and the tables behind the public handles. The gather methods fill the scratch
// vectors and the passes that follow read them, so a pass must not run before its gather.
struct renderer::impl {
  bool gles = false;
  gl_program lit, sky, particles, sprites, bright, blur, composite;
  GLuint empty_vao = 0;
  GLuint instance_vbo = 0;
  std::size_t instance_capacity = 0;
  GLuint particle_vao = 0, particle_corner_vbo = 0, particle_vbo = 0;
  std::size_t particle_capacity = 0;
  GLuint sprite_vao = 0, sprite_vbo = 0;
  std::size_t sprite_capacity = 0;
  std::unordered_map<std::uint32_t, gpu_mesh> meshes;
  std::unordered_map<std::uint32_t, gpu_texture> textures;
  // Ids only count up and are not handed out again when something is destroyed, so an old handle
  // does not come to mean a newer mesh or texture.
  std::uint32_t next_mesh = 1, next_texture = 1;
  render_target scene, bloom_a, bloom_b;
  // Window size of the last frame drawn, or zero if the last render() drew nothing; capture()
  // reads this many pixels.
  glm::ivec2 last_target{0};

  // Per-frame scratch kept between frames so steady frames do not allocate.
  std::vector<glm::mat4> instances;
  std::vector<instance_batch> batches;
  std::vector<glm::vec4> particle_data;
  std::vector<sprite_vertex> sprite_vertices;
  std::vector<sprite_batch> sprite_batches;

  // Also runs when create() gives up halfway. GL ignores the name 0 in these delete calls, so
  // objects that were not made yet need no check.
  ~impl() {
    for (auto& [id, m] : meshes) {
      glDeleteVertexArrays(1, &m.vao);
      glDeleteBuffers(1, &m.vbo);
      glDeleteBuffers(1, &m.ibo);
    }
    for (auto& [id, t] : textures) glDeleteTextures(1, &t.id);
    const GLuint vaos[] = {empty_vao, particle_vao, sprite_vao};
    glDeleteVertexArrays(3, vaos);
    const GLuint buffers[] = {instance_vbo, particle_corner_vbo, particle_vbo, sprite_vbo};
    glDeleteBuffers(4, buffers);
    scene.release();
    bloom_a.release();
    bloom_b.release();
  }

  const gpu_texture* texture(texture_handle h) const {
    auto it = textures.find(h.id);
    return it == textures.end() ? nullptr : &it->second;
  }

  // Expects the program to be in use already. With an unknown handle the shader is told there is
  // no texture, and unit 0 is unbound so that the last draw's texture does not linger.
  void bind_texture(gl_program& p, texture_handle h) {
    const gpu_texture* t = texture(h);
    p.set("u_has_texture", t ? 1 : 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, t ? t->id : 0);
    p.set("u_texture", 0);
  }

  // Call this after appending vertices, with the vertex count from before them. A batch that
  // continues the last one with equal state is merged into it: first 0 with count 12, followed by
  // 6 vertices from 12 on, becomes first 0 with count 18. Only the last batch is tried, because
  // joining an earlier one would change the drawing order.
  void add_sprite_batch(std::size_t first, texture_handle tex, int mode, blend_mode blend, bool depth_test) {
    const std::size_t count = sprite_vertices.size() - first;
    if (count == 0) return;
    if (!sprite_batches.empty()) {
      auto& last = sprite_batches.back();
      if (last.first + last.count == first && last.texture == tex && last.mode == mode && last.blend == blend &&
          last.depth_test == depth_test) {
        last.count += count;
        return;
      }
    }
    sprite_batches.push_back({first, count, tex, mode, blend, depth_test});
  }

  // Draws one triangle with no vertex attributes, so the vertex shader has to make the corners
  // itself. The core profile still wants a vertex array bound, hence the empty one.
  void full_screen(gl_program& p) {
    p.use();
    glBindVertexArray(empty_vao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
  }

  // The passes of one frame, in the order render() runs them.
  void begin_scene(const frame& f);
  mesh_draws gather_meshes(const frame& f);
  void set_lit_frame(const frame& f);
  void opaque_pass(const frame& f);
  void sky_pass(const frame& f);
  sprite_layers gather_sprites(const frame& f);
  void sprite_pass(const frame& f, batch_range range);
  void transparent_pass(const frame& f, const mesh_draws& meshes);
  std::vector<particle_draw> gather_particles(const frame& f);
  void particle_pass(const frame& f);
  void end_scene();
  void bloom_pass(const frame& f, const post_settings& look);
  // `grade` is the post look, or null for a plain copy to the window.
  void present(const frame& f, const post_settings* grade, bool bloom);

  void draw_instances(frame_stats& stats, const gpu_mesh& mesh, std::size_t sub, const material& mat,
                      std::size_t first, std::size_t count);
};

// Builds the programs first and the buffers after. A program that fails returns null with the
// half-made renderer freed by its destructor. The window's context must be current before the
// call.
std::unique_ptr<renderer> renderer::create(std::string& error, int quality,
                                           const std::filesystem::path& program_cache_folder) {
  auto r = std::unique_ptr<renderer>(new renderer());
  r->impl_ = std::make_unique<impl>();
  auto& d = *r->impl_;
  d.gles = !epoxy_is_desktop_gl();
  auto gl_string = [](GLenum which) {
    const auto* text = reinterpret_cast<const char*>(glGetString(which));
    return std::string(text ? text : "");
  };
  // Linked program binaries fit only the driver that made them, so the driver's vendor, renderer
  // and version strings go along to tell one driver's from another's.
  const program_cache cache(program_cache_folder,
                            gl_string(GL_VENDOR) + "\n" + gl_string(GL_RENDERER) + "\n" + gl_string(GL_VERSION));
  namespace s = shaders;
  struct program_source {
    gl_program& program;
    const char* vertex;
    const char* fragment;
    const char* name;
  };
  const program_source programs[] = {
      {d.lit, s::lit_vertex, s::lit_fragment, "lit"},
      {d.sky, s::sky_vertex, s::sky_fragment, "sky"},
      {d.particles, s::particle_vertex, s::particle_fragment, "particle"},
      {d.sprites, s::sprite_vertex, s::sprite_fragment, "sprite"},
      {d.bright, s::sky_vertex, s::bright_fragment, "bright"},
      {d.blur, s::sky_vertex, s::blur_fragment, "blur"},
      {d.composite, s::sky_vertex, s::composite_fragment, "composite"},
  };
  for (const program_source& p : programs) {
    if (!p.program.build(d.gles, p.vertex, p.fragment, p.name, error, program_cache_folder.empty() ? nullptr : &cache)) return nullptr;
    if (p.program.from_cache()) ++r->programs_from_cache_;
  }
  glGenVertexArrays(1, &d.empty_vao);
  glGenBuffers(1, &d.instance_vbo);

  glGenVertexArrays(1, &d.particle_vao);
  glBindVertexArray(d.particle_vao);
  glGenBuffers(1, &d.particle_corner_vbo);
  // The corners are in triangle strip order, a unit quad around its own centre, so each particle
  // is drawn with just four vertices.
  const float corners[] = {-0.5f, -0.5f, 0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f};
  glBindBuffer(GL_ARRAY_BUFFER, d.particle_corner_vbo);
  glBufferData(GL_ARRAY_BUFFER, sizeof(corners), corners, GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
  glGenBuffers(1, &d.particle_vbo);
  glEnableVertexAttribArray(1);
  glEnableVertexAttribArray(2);
  // Attributes 1 and 2 advance once per particle, not per corner. Their pointers are left out here
  // because particle_pass() sets them for each system's part of the buffer.
  glVertexAttribDivisor(1, 1);
  glVertexAttribDivisor(2, 1);

  glGenVertexArrays(1, &d.sprite_vao);
  glBindVertexArray(d.sprite_vao);
  glGenBuffers(1, &d.sprite_vbo);
  // The vertex array stores this buffer's name with the pointers below. stream() later replaces
  // the storage but keeps the name, so the layout need not be set again.
  glBindBuffer(GL_ARRAY_BUFFER, d.sprite_vbo);
  const auto stride = static_cast<GLsizei>(sizeof(sprite_vertex));
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(sprite_vertex, position)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(sprite_vertex, uv)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(sprite_vertex, color)));
  glBindVertexArray(0);

  // Done through the setter so that the level goes through the same lookup as a later change.
  r->set_quality(quality);
  return r;
}

// Defined here, where impl is a complete type, as the unique_ptr to it requires.
renderer::~renderer() = default;

mesh_handle renderer::upload_mesh(const mesh_data& m) {
  gpu_mesh g;
  for (std::size_t i = 0; i < m.submesh_count(); ++i) g.submeshes.push_back(m.get_submesh(i));
  const aabb box = bounds(m);
  // The sphere encloses the bounding box, which is simple but not the tightest fit. A box from
  // (-1, 0, -1) to (1, 2, 1) gets centre (0, 1, 0) and radius sqrt(12) / 2, about 1.73.
  g.centre = (box.min + box.max) * 0.5f;
  g.radius = glm::length(box.max - box.min) * 0.5f;
  glGenVertexArrays(1, &g.vao);
  glBindVertexArray(g.vao);
  glGenBuffers(1, &g.vbo);
  glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m.vertices.size() * sizeof(vertex)), m.vertices.data(),
               GL_STATIC_DRAW);
  const auto stride = static_cast<GLsizei>(sizeof(vertex));
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(vertex, position)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(vertex, normal)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(vertex, uv)));
  glEnableVertexAttribArray(3);
  glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(vertex, color)));
  // Only enabled and given a divisor here. The pointers change with each batch, so
  // draw_instances() sets them.
  for (GLuint i = 0; i < 4; ++i) {
    glEnableVertexAttribArray(attr_instance + i);
    glVertexAttribDivisor(attr_instance + i, 1);
  }
  glGenBuffers(1, &g.ibo);
  // The index buffer binding is part of the vertex array's state, so it has to be made while the
  // array is bound, and the array is unbound below with the binding still in place.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(m.indices.size() * sizeof(std::uint32_t)),
               m.indices.data(), GL_STATIC_DRAW);
  glBindVertexArray(0);
  const std::uint32_t id = impl_->next_mesh++;
  impl_->meshes.emplace(id, std::move(g));
  return {id};
}

// An unknown or already destroyed handle does nothing. Scene items that still name the mesh are
// skipped by gather_meshes() from then on.
void renderer::destroy_mesh(mesh_handle h) {
  auto it = impl_->meshes.find(h.id);
  if (it == impl_->meshes.end()) return;
  glDeleteVertexArrays(1, &it->second.vao);
  glDeleteBuffers(1, &it->second.vbo);
  glDeleteBuffers(1, &it->second.ibo);
  impl_->meshes.erase(it);
}

std::size_t renderer::submesh_count(mesh_handle h) const {
  auto it = impl_->meshes.find(h.id);
  return it == impl_->meshes.end() ? 0 : it->second.submeshes.size();
}

// Takes one or four channels and a positive size; anything else returns an empty handle without
// touching GL. The size and channel count are kept because update_texture() checks and uploads by
// them.
texture_handle renderer::create_texture(int width, int height, int channels, const std::uint8_t* pixels,
                                        texture_filter filter, bool repeat) {
  if (width <= 0 || height <= 0 || (channels != 1 && channels != 4)) return {};
  gpu_texture t{0, width, height, channels};
  glGenTextures(1, &t.id);
  glBindTexture(GL_TEXTURE_2D, t.id);
  // Rows are tightly packed. With GL's default alignment of 4, a one-channel image 5 pixels wide
  // would be read as if its rows were 8 bytes apart.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  if (channels == 1) {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, width, height, 0, GL_RED, GL_UNSIGNED_BYTE, pixels);
    // Coverage atlases read as white with that alpha, so text takes the quad's colour.
    const GLint swizzle[] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_R, swizzle[0]);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_G, swizzle[1]);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_B, swizzle[2]);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, swizzle[3]);
  } else {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  }
  // No mipmaps are made, so the same plain filter serves for shrinking and enlarging.
  const GLint f = filter == texture_filter::smooth ? GL_LINEAR : GL_NEAREST;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, f);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, f);
  const GLint wrap = repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
  const std::uint32_t id = impl_->next_texture++;
  impl_->textures.emplace(id, t);
  return {id};
}

// The pixels must have the texture's own channel count, since the upload format is taken from it.
// A rectangle that reaches outside the texture is refused whole, not clipped: in a texture 64
// wide, x 60 with width 8 fails.
bool renderer::update_texture(texture_handle h, int x, int y, int width, int height, const std::uint8_t* pixels) {
  const gpu_texture* t = impl_->texture(h);
  if (!t || x < 0 || y < 0 || width < 0 || height < 0 || x + width > t->width || y + height > t->height) return false;
  glBindTexture(GL_TEXTURE_2D, t->id);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, width, height, t->channels == 1 ? GL_RED : GL_RGBA, GL_UNSIGNED_BYTE,
                  pixels);
  return true;
}

// Draws that still name the handle go on without a texture, as bind_texture() no longer finds it.
void renderer::destroy_texture(texture_handle h) {
  auto it = impl_->textures.find(h.id);
  if (it == impl_->textures.end()) return;
  glDeleteTextures(1, &it->second.id);
  impl_->textures.erase(it);
}

void renderer::set_quality(int level) {
  quality_ = quality_level(level);
  // Frame times measured at the old level say nothing about the new one, so the resolution
  // governor starts again.
  governor_.reset();
}

void renderer::set_dynamic_resolution(bool on) {
  dynamic_ = on;
  governor_.reset();
  // Forgets the last frame's time, so that the gap since dynamic resolution was last on is not
  // measured as one very long frame.
  last_frame_ = {};
}

void renderer::impl::begin_scene(const frame& f) {
  // Must come before the bind below, since rebuilding the target leaves other framebuffers bound.
  scene.ensure(f.size, f.samples, true);
  glBindFramebuffer(GL_FRAMEBUFFER, scene.draw_fbo());
  glViewport(0, 0, f.size.x, f.size.y);
  // The depth mask applies to clearing too. If it were off, the old depth would survive the clear
  // and hide the new frame.
  glDepthMask(GL_TRUE);
  glClearColor(f.env.sky_horizon.r, f.env.sky_horizon.g, f.env.sky_horizon.b, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// Opaque draws are grouped by (mesh, submesh, equal material) for instancing; transparent ones
// go alone, far to near. All their matrices go up in one buffer.
mesh_draws renderer::impl::gather_meshes(const frame& f) {
  instances.clear();
  batches.clear();
  mesh_draws out;
  // Maps a mesh id and submesh to the batches made for them so far. Materials have no key here, so
  // those few batches are compared one by one.
  std::map<std::pair<std::uint32_t, std::size_t>, std::vector<std::size_t>> buckets;
  // Runs in step with batches: members[b] holds the transforms of batches[b] until the instance
  // buffer is laid out.
  std::vector<std::vector<const glm::mat4*>> members;
  // Static because batches keep its address after this method returns.
  static const material default_material{};
  f.scene.items.for_each([&](const render_item& item) {
    if (!item.visible) return;
    auto it = meshes.find(item.mesh.id);
    if (it == meshes.end()) return;
    const gpu_mesh& mesh = it->second;
    const glm::mat4& m = item.transform;
    // The longest of the matrix's three axes, so that the sphere still covers a mesh scaled
    // unevenly. A radius of 2 scaled by (1, 3, 2) is tested as 6.
    const float scale = std::sqrt(std::max({glm::dot(glm::vec3(m[0]), glm::vec3(m[0])),
                                            glm::dot(glm::vec3(m[1]), glm::vec3(m[1])),
                                            glm::dot(glm::vec3(m[2]), glm::vec3(m[2]))}));
    if (!intersects(f.view_frustum, glm::vec3(m * glm::vec4(mesh.centre, 1.0f)), mesh.radius * scale)) {
      ++f.stats.culled;
      return;
    }
    for (std::size_t sub = 0; sub < mesh.submeshes.size(); ++sub) {
      if (mesh.submeshes[sub].index_count == 0) continue;
      // Submeshes beyond the material list use its last entry, and an empty list gives the
      // default. With two materials and three submeshes, the third is drawn with the second
      // material.
      const material* mat = sub < item.materials.size() ? &item.materials[sub]
                            : item.materials.empty()     ? &default_material
                                                         : &item.materials.back();
      if (mat->transparent) {
        const glm::vec3 p(item.transform[3]);
        // The view looks down its negative Z, so the sign is turned to make depth grow with
        // distance. It is measured at the object's origin, so all submeshes of one item sort as
        // equal.
        out.transparent.push_back({&mesh, sub, mat, &item.transform, -(f.view * glm::vec4(p, 1.0f)).z});
        continue;
      }
      auto& bucket = buckets[{item.mesh.id, sub}];
      // One past the end stands for not found; if it still holds after the search, it is also the
      // index of the batch added next.
      std::size_t found = members.size();
      for (std::size_t b : bucket) {
        if (*batches[b].mat == *mat) {
          found = b;
          break;
        }
      }
      if (found == members.size()) {
        bucket.push_back(batches.size());
        batches.push_back({&mesh, sub, mat, 0, 0});
        members.emplace_back();
      }
      members[found].push_back(&item.transform);
    }
  });
  // Lays the groups out one after another. Batches of 3 and 2 members start at 0 and 3, and the
  // transparent matrices begin at 5.
  for (std::size_t b = 0; b < batches.size(); ++b) {
    batches[b].first = instances.size();
    batches[b].count = members[b].size();
    for (const glm::mat4* m : members[b]) instances.push_back(*m);
  }
  std::sort(out.transparent.begin(), out.transparent.end(),
            [](const transparent_draw& a, const transparent_draw& b) { return a.depth > b.depth; });
  out.transparent_first = instances.size();
  for (const auto& t : out.transparent) instances.push_back(*t.transform);
  // One upload, after everything is gathered. Streaming again before the draws would replace the
  // storage they read from.
  stream(instance_vbo, instance_capacity, instances.data(), instances.size() * sizeof(glm::mat4));
  return out;
}

// Lit pass state shared by every mesh draw, opaque and transparent.
void renderer::impl::set_lit_frame(const frame& f) {
  const environment& env = f.env;
  // Uniforms stay with their program, so these values are still there when transparent_pass()
  // comes back to it after the sky and the decals.
  lit.use();
  lit.set("u_view_proj", f.view_proj);
  lit.set("u_camera_pos", f.camera.position);
  lit.set("u_sun_dir", f.to_sun);
  lit.set("u_sun_color", f.sun_color);
  lit.set("u_ambient_sky", env.ambient);
  lit.set("u_ambient_ground", env.ambient_ground);
  lit.set("u_fog_mode", static_cast<int>(env.fog.mode));
  lit.set("u_fog_color", env.fog.color);
  lit.set("u_fog_params", glm::vec3(env.fog.start, env.fog.end, env.fog.density));
  const bool clouds = f.quality.cloud_shadows && env.clouds.enabled;
  lit.set("u_clouds", clouds ? 1 : 0);
  lit.set("u_cloud_params", glm::vec4(env.clouds.scale, env.clouds.darkness, env.clouds.coverage, 0.0f));
  lit.set("u_cloud_offset", -env.clouds.wind * env.time);
  // Limited by the scene, the quality level and the arrays of 8 below. Lights beyond the limit are
  // dropped in list order, not by distance.
  const std::size_t lights = std::min({f.scene.point_lights.size(), f.quality.max_point_lights, std::size_t{8}});
  glm::vec4 light_pos[8];
  glm::vec3 light_color[8];
  for (std::size_t i = 0; i < lights; ++i) {
    const auto& l = f.scene.point_lights[i];
    // The range travels in w and is kept above zero.
    light_pos[i] = glm::vec4(l.position, std::max(l.range, 0.001f));
    light_color[i] = l.color * l.intensity;
  }
  lit.set("u_point_count", static_cast<int>(lights));
  if (lights > 0) {
    glUniform4fv(lit.location("u_point_pos_range[0]"), static_cast<GLsizei>(lights), &light_pos[0].x);
    glUniform3fv(lit.location("u_point_color[0]"), static_cast<GLsizei>(lights), &light_color[0].x);
  }
}

// The lit program must be in use with the frame's values set. Both first and count are in matrices
// of the shared instance buffer, and transparent draws pass a count of 1.
void renderer::impl::draw_instances(frame_stats& stats, const gpu_mesh& mesh, std::size_t sub, const material& mat,
                                    std::size_t first, std::size_t count) {
  lit.set("u_base_color", mat.base_color);
  lit.set("u_emission", mat.emission_enabled ? mat.emission : glm::vec3(0.0f));
  lit.set("u_specular", mat.specular);
  lit.set("u_shininess", std::max(mat.shininess, 1.0f));
  lit.set("u_unlit", mat.unlit ? 1 : 0);
  bind_texture(lit, mat.texture);
  glBindVertexArray(mesh.vao);
  // An attribute pointer takes the buffer bound at the time of the call, so the instance buffer
  // must be bound before the loop.
  glBindBuffer(GL_ARRAY_BUFFER, instance_vbo);
  for (GLuint i = 0; i < 4; ++i) {
    // The draw call has no first instance, so the pointers are moved to it instead. For first 5
    // and column 2 the offset is 5 * 64 + 2 * 16 = 352 bytes.
    glVertexAttribPointer(attr_instance + i, 4, GL_FLOAT, GL_FALSE, sizeof(glm::mat4),
                          reinterpret_cast<void*>(first * sizeof(glm::mat4) + i * sizeof(glm::vec4)));
  }
  // GL wants the start of the indices in bytes: a first_index of 300 becomes 1200.
  const submesh& s = mesh.submeshes[sub];
  glDrawElementsInstanced(GL_TRIANGLES, static_cast<GLsizei>(s.index_count), GL_UNSIGNED_INT,
                          reinterpret_cast<void*>(s.first_index * sizeof(std::uint32_t)), static_cast<GLsizei>(count));
  ++stats.draw_calls;
  stats.instances += static_cast<int>(count);
}

// Runs with the depth writes that begin_scene() switched on; this is the only pass that writes
// depth. Batches go in the order their first item was met, which is free to choose since opaque
// surfaces are sorted out by depth.
void renderer::impl::opaque_pass(const frame& f) {
  glEnable(GL_DEPTH_TEST);
  // Less or equal, not less, lets the sky at the far plane pass against the cleared depth of 1.
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  for (const auto& b : batches) draw_instances(f.stats, *b.mesh, b.sub, *b.mat, b.first, b.count);
}

// The sky goes after the opaque meshes: at the far plane, it shades only the pixels nothing
// covers.
void renderer::impl::sky_pass(const frame& f) {
  // Depth writes stay off from here until end_scene(), so the blended passes test against the
  // opaque meshes without hiding each other.
  glDepthMask(GL_FALSE);
  glDisable(GL_CULL_FACE);
  sky.use();
  // Lets the shader turn a point on the screen back into a direction in the world.
  sky.set("u_inverse_view_proj", glm::inverse(f.view_proj));
  sky.set("u_zenith", f.env.sky_zenith);
  sky.set("u_horizon", f.env.sky_horizon);
  sky.set("u_sun_dir", f.to_sun);
  sky.set("u_sun_color", f.sun_color);
  full_screen(sky);
  ++f.stats.draw_calls;
}

// Every quad of the frame (decals, lines, bars, world panels, sprites) into one vertex buffer,
// batched by layer.
sprite_layers renderer::impl::gather_sprites(const frame& f) {
  const render_scene& sc = f.scene;
  const glm::vec3 eye = f.camera.position;
  sprite_vertices.clear();
  sprite_batches.clear();
  sprite_layers layers;
  // Ends a layer at the current batch count and returns it as the start of the next, so the calls
  // must follow the order in which the layers are gathered.
  const auto close_layer = [&](batch_range& r) {
    r.to = sprite_batches.size();
    return r.to;
  };
  sc.decals.for_each([&](const decal& dc) {
    const std::size_t first = sprite_vertices.size();
    // The lift raises the decal above its centre, so that it does not lie in the same plane as the
    // ground and flicker against it.
    append_quad(ground_quad(dc.centre + glm::vec3(0.0f, dc.lift, 0.0f), dc.size, dc.rotation_radians, dc.color),
                sprite_vertices);
    add_sprite_batch(first, dc.texture, 2, blend_mode::alpha, true);
  });
  layers.lines.from = close_layer(layers.decals);
  sc.lines.for_each([&](const line_renderer& l) {
    const std::size_t first = sprite_vertices.size();
    if (l.world_space) {
      line_geometry(l.points, l.width, l.color, eye, sprite_vertices);
    } else {
      // Line geometry is built towards the eye, which is in world space, so points relative to an
      // object have to be moved there first.
      std::vector<glm::vec3> world(l.points.size());
      for (std::size_t i = 0; i < world.size(); ++i) world[i] = glm::vec3(l.transform * glm::vec4(l.points[i], 1.0f));
      line_geometry(world, l.width, l.color, eye, sprite_vertices);
    }
    add_sprite_batch(first, {}, l.soft_edges ? 1 : 0, l.blend, true);
  });
  layers.bars.from = close_layer(layers.lines);
  // Overlays: far bars first so near ones cover them.
  std::vector<const bar*> bars;
  sc.bars.for_each([&](const bar& b) { bars.push_back(&b); });
  std::sort(bars.begin(), bars.end(),
            [&](const bar* a, const bar* b) { return glm::distance(a->anchor, eye) > glm::distance(b->anchor, eye); });
  const facing axes{f.cam_right, f.cam_up};
  for (const bar* b : bars) {
    const std::size_t first = sprite_vertices.size();
    const bar_quads q = bar_geometry(*b, axes);
    append_quad(q.background, sprite_vertices);
    // The fill is added after the background. With depth testing off, that order alone puts it on
    // top.
    if (q.has_fill) append_quad(q.fill, sprite_vertices);
    add_sprite_batch(first, {}, 0, blend_mode::alpha, false);
  }
  layers.panels.from = close_layer(layers.bars);
  // World-space UI panels: depth tested, far panels first; inside a panel its own order, the
  // panel being flat.
  std::vector<const world_quad_panel*> panels;
  for (const world_quad_panel& p : sc.world_quads) panels.push_back(&p);
  // Stable, so panels at the same distance keep their order in the scene and do not swap from
  // frame to frame.
  std::stable_sort(panels.begin(), panels.end(), [&](const world_quad_panel* a, const world_quad_panel* b) {
    return glm::distance(a->centre, eye) > glm::distance(b->centre, eye);
  });
  for (const world_quad_panel* p : panels) {
    for (const world_quad_run& run : p->runs) {
      // A run that reaches past its panel's vertices is left out whole, as copying it would read
      // beyond the vector.
      if (std::size_t(run.first) + run.count > p->vertices.size()) continue;
      const std::size_t first = sprite_vertices.size();
      sprite_vertices.insert(sprite_vertices.end(), p->vertices.begin() + run.first,
                             p->vertices.begin() + run.first + run.count);
      add_sprite_batch(first, run.texture, 0, blend_mode::alpha, true);
    }
  }
  layers.sprites.from = close_layer(layers.panels);
  sc.sprites.for_each([&](const sprite& s) {
    const std::size_t first = sprite_vertices.size();
    append_quad(facing_quad(s.anchor, s.offset, s.size, axes, s.uv_rect, s.color), sprite_vertices);
    // Sprites ignore depth and keep their list order, so a later one covers an earlier one even if
    // it is farther away.
    add_sprite_batch(first, s.texture, 0, blend_mode::alpha, false);
  });
  close_layer(layers.sprites);
  // All layers share this one upload; render() then draws them range by range without touching the
  // buffer again.
  stream(sprite_vbo, sprite_capacity, sprite_vertices.data(), sprite_vertices.size() * sizeof(sprite_vertex));
  return layers;
}

// Leaves depth testing on for whatever comes next.
void renderer::impl::sprite_pass(const frame& f, batch_range range) {
  sprites.use();
  sprites.set("u_view_proj", f.view_proj);
  glBindVertexArray(sprite_vao);
  glDisable(GL_CULL_FACE);
  for (std::size_t i = range.from; i < range.to; ++i) {
    const auto& b = sprite_batches[i];
    set_blend(b.blend);
    if (b.depth_test) glEnable(GL_DEPTH_TEST);
    else glDisable(GL_DEPTH_TEST);
    sprites.set("u_mode", b.mode);
    bind_texture(sprites, b.texture);
    glDrawArrays(GL_TRIANGLES, static_cast<GLint>(b.first), static_cast<GLsizei>(b.count));
    ++f.stats.draw_calls;
  }
  glEnable(GL_DEPTH_TEST);
}

void renderer::impl::transparent_pass(const frame& f, const mesh_draws& meshes) {
  if (meshes.transparent.empty()) return;
  lit.use();
  // The decal pass before this switched culling off. Depth testing is still on, so opaque meshes
  // hide what lies behind them.
  glEnable(GL_CULL_FACE);
  set_blend(blend_mode::alpha);
  for (std::size_t i = 0; i < meshes.transparent.size(); ++i) {
    const auto& t = meshes.transparent[i];
    // The matrices were added after sorting, in the same order as the list, so draw i finds its
    // own at transparent_first + i. One call each keeps the far to near order.
    draw_instances(f.stats, *t.mesh, t.sub, *t.mat, meshes.transparent_first + i, 1);
  }
}

// Alpha-blended systems before additive ones, so glow sits on top of smoke.
std::vector<particle_draw> renderer::impl::gather_particles(const frame& f) {
  particle_data.clear();
  std::vector<particle_draw> draws;
  for (int pass = 0; pass < 2; ++pass) {
    const blend_mode want = pass == 0 ? blend_mode::alpha : blend_mode::additive;
    f.scene.particles.for_each([&](const particle_system& ps) {
      if (ps.settings().blend != want || ps.particles().empty()) return;
      // Each particle takes two vec4s, position with size and then colour, so half the vector's
      // length is the index of the next particle: 20 entries mean it is number 10.
      const std::size_t first = particle_data.size() / 2;
      const bool local = !ps.settings().world_space;
      for (const particle& p : ps.particles()) {
        // Particles of a local system are moved to world space here because the shader gets no
        // transform for them. Their size is passed on as it is, so the object's scale does not
        // change it.
        const glm::vec3 pos = local ? glm::vec3(ps.transform() * glm::vec4(p.position, 1.0f)) : p.position;
        particle_data.emplace_back(pos, p.size);
        particle_data.push_back(p.color);
      }
      draws.push_back({&ps, first, ps.particles().size()});
    });
  }
  return draws;
}

// Draws each system with one instanced call from the shared buffer. Depth testing is on and depth
// writes are off at this point, so meshes hide particles but particles do not hide each other.
void renderer::impl::particle_pass(const frame& f) {
  const std::vector<particle_draw> draws = gather_particles(f);
  if (draws.empty()) return;
  stream(particle_vbo, particle_capacity, particle_data.data(), particle_data.size() * sizeof(glm::vec4));
  particles.use();
  particles.set("u_view_proj", f.view_proj);
  particles.set("u_camera_right", f.cam_right);
  particles.set("u_camera_up", f.cam_up);
  glBindVertexArray(particle_vao);
  glBindBuffer(GL_ARRAY_BUFFER, particle_vbo);
  glDisable(GL_CULL_FACE);
  for (const auto& pd : draws) {
    // Two vec4s are 32 bytes, so a system that starts at particle 10 reads from byte 320. The
    // colour follows 16 bytes after the position.
    const std::size_t offset = pd.first * 2 * sizeof(glm::vec4);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, 2 * sizeof(glm::vec4), reinterpret_cast<void*>(offset));
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, 2 * sizeof(glm::vec4),
                          reinterpret_cast<void*>(offset + sizeof(glm::vec4)));
    set_blend(pd.system->settings().blend);
    bind_texture(particles, pd.system->settings().texture);
    glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, static_cast<GLsizei>(pd.count));
    ++f.stats.draw_calls;
    f.stats.particles += static_cast<int>(pd.count);
  }
}

// Puts back the state the full-screen passes need: no blending, depth test or culling. The resolve
// comes last because those passes read the scene's colour texture, which a multisampled frame has
// not reached until then.
void renderer::impl::end_scene() {
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  scene.resolve();
}

// Bright pixels at a quarter of the scene's size, blurred across and then down into bloom_a.
void renderer::impl::bloom_pass(const frame& f, const post_settings& look) {
  // A scene of 1920 by 1080 gives 480 by 270. The lower bound matters for a scene under 4 pixels
  // in either direction, where the division gives zero.
  const glm::ivec2 small = glm::max(f.size / 4, glm::ivec2(1));
  bloom_a.ensure(small, 0, false);
  bloom_b.ensure(small, 0, false);
  glViewport(0, 0, small.x, small.y);
  glBindFramebuffer(GL_FRAMEBUFFER, bloom_a.fbo);
  bright.use();
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, scene.color);
  bright.set("u_source", 0);
  // The size of one pixel of the full scene, the texture being read, and not of the small target
  // being written.
  bright.set("u_texel", glm::vec2(1.0f) / glm::vec2(f.size));
  bright.set("u_threshold", look.bloom_threshold);
  full_screen(bright);
  for (int i = 0; i < 2; ++i) {
    const bool horizontal = i == 0;
    // The two targets take turns, since a texture must not be read while it is being drawn into:
    // across from a into b, then down from b back into a.
    glBindFramebuffer(GL_FRAMEBUFFER, horizontal ? bloom_b.fbo : bloom_a.fbo);
    blur.use();
    glBindTexture(GL_TEXTURE_2D, horizontal ? bloom_a.color : bloom_b.color);
    blur.set("u_source", 0);
    blur.set("u_step", horizontal ? glm::vec2(1.0f / small.x, 0.0f) : glm::vec2(0.0f, 1.0f / small.y));
    full_screen(blur);
  }
  f.stats.draw_calls += 3;
}

// Final pass to the window, with or without the post effects.
void renderer::impl::present(const frame& f, const post_settings* grade, bool bloom) {
  // Framebuffer 0 is the window. From here on sizes are the window's, so a scene drawn smaller is
  // scaled up by this pass.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, f.target_size.x, f.target_size.y);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, scene.color);
  if (grade) {
    auto& c = composite;
    c.use();
    c.set("u_scene", 0);
    glActiveTexture(GL_TEXTURE1);
    // With bloom off the shader's second texture still gets a valid one, because bloom_a may not
    // have been made yet.
    glBindTexture(GL_TEXTURE_2D, bloom ? bloom_a.color : scene.color);
    c.set("u_bloom", 1);
    c.set("u_bloom_on", bloom ? 1 : 0);
    c.set("u_bloom_strength", grade->bloom_strength);
    c.set("u_exposure", grade->exposure);
    c.set("u_contrast", grade->contrast);
    c.set("u_saturation", grade->saturation);
    c.set("u_tint", grade->tint);
    c.set("u_vignette", grade->vignette);
    full_screen(c);
    // Unit 0 is made active again for code that binds a texture without choosing a unit.
    glActiveTexture(GL_TEXTURE0);
  } else {
    // A blit is the cheapest copy (and scale) there is on every driver.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, scene.fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, f.size.x, f.size.y, 0, 0, f.target_size.x, f.target_size.y, GL_COLOR_BUFFER_BIT,
                      f.size == f.target_size ? GL_NEAREST : GL_LINEAR);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }
  ++f.stats.draw_calls;
  // Leaves no vertex array bound, so that buffer calls made after the frame cannot change one of
  // ours.
  glBindVertexArray(0);
}

void renderer::render(const render_scene& scene, const camera_params& view_camera, glm::ivec2 target_size) {
  auto& d = *impl_;
  stats_ = {};
  // Cleared before the size check, so that after a frame that could not be drawn capture() returns
  // an empty image.
  d.last_target = glm::ivec2(0);
  if (target_size.x <= 0 || target_size.y <= 0) return;
  d.last_target = target_size;
  float dynamic_scale = 1.0f;
  if (dynamic_) {
    const auto now = std::chrono::steady_clock::now();
    // The first frame has no earlier one to measure from, so it takes the governor's current scale
    // and feeds it no time.
    if (last_frame_ != std::chrono::steady_clock::time_point{})
      dynamic_scale = governor_.frame(std::chrono::duration<double>(now - last_frame_).count());
    else
      dynamic_scale = governor_.scale();
    last_frame_ = now;
  }
  // Holds references to the scene, the quality settings and stats_, so none of them may be
  // replaced until the frame is done.
  const frame f = frame_of(scene, view_camera, target_size, quality_, dynamic_scale, stats_);
  stats_.scene_size = f.size;
  stats_.dynamic_scale = dynamic_scale;

  d.begin_scene(f);
  // Before both mesh passes, as they read the one buffer this fills, and after begin_scene(),
  // which sets up the target but needs nothing gathered.
  const mesh_draws meshes = d.gather_meshes(f);
  d.set_lit_frame(f);
  d.opaque_pass(f);
  d.sky_pass(f);
  // Everything after the opaque meshes blends and leaves depth alone.
  const sprite_layers layers = d.gather_sprites(f);
  // Decals first so transparent surfaces and effects lie over them.
  d.sprite_pass(f, layers.decals);
  d.transparent_pass(f, meshes);
  d.particle_pass(f);
  d.sprite_pass(f, layers.lines);
  // World panels before the bars: those are drawn without depth and stay on top.
  d.sprite_pass(f, layers.panels);
  d.sprite_pass(f, layers.bars);
  d.sprite_pass(f, layers.sprites);
  // Has to precede bloom and the final copy, which read the resolved colour.
  d.end_scene();

  const bool post = post_effects();
  const bool bloom = post && quality_.bloom;
  // Bloom needs both the post effects and a quality level that allows it. Without the effects the
  // window gets a plain copy.
  if (bloom) d.bloom_pass(f, post_);
  d.present(f, post ? &post_ : nullptr, bloom);
}

// Reads the window's back buffer, so it shows the frame only between render() and the swap, with
// whatever was drawn over it meanwhile.
image renderer::capture() const {
  image img;
  img.width = impl_->last_target.x;
  img.height = impl_->last_target.y;
  img.channels = 4;
  if (img.empty()) return {};
  img.pixels.resize(static_cast<std::size_t>(img.width) * img.height * 4);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glReadBuffer(GL_BACK);
  // Rows are stored without padding, to match the size reserved above.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, img.width, img.height, GL_RGBA, GL_UNSIGNED_BYTE, img.pixels.data());
  // GL returns the bottom row first, while the image is kept from the top down.
  flip_rows(img);
  return img;
}

}  // namespace engine
