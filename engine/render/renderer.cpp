#include "engine/render/renderer.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>
#include <vector>

#include <epoxy/gl.h>

#include "engine/render/gl_program.hpp"
#include "engine/render/shaders.hpp"

namespace engine {

namespace {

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
    if (fbo && want == size && want_samples == samples && want_depth == with_depth) return;
    release();
    size = want;
    samples = want_samples;
    with_depth = want_depth;
    glGenTextures(1, &color);
    glBindTexture(GL_TEXTURE_2D, color);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size.x, size.y, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, 0);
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

  GLuint draw_fbo() const { return samples > 0 ? msaa_fbo : fbo; }

  void resolve() const {
    if (samples == 0) return;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, msaa_fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
    glBlitFramebuffer(0, 0, size.x, size.y, 0, 0, size.x, size.y, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  }
};

struct instance_batch {
  const gpu_mesh* mesh = nullptr;
  std::size_t sub = 0;
  const material* mat = nullptr;
  std::size_t first = 0;  // into the frame's instance matrices
  std::size_t count = 0;
};

struct sprite_batch {
  std::size_t first = 0, count = 0;
  texture_handle texture;
  int mode = 0;
  blend_mode blend = blend_mode::alpha;
  bool depth_test = true;
};

constexpr GLuint attr_instance = 4;

void set_blend(blend_mode b) {
  glEnable(GL_BLEND);
  if (b == blend_mode::additive) glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  else glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

// Orphans and refills a streaming buffer, growing it when needed.
void stream(GLuint buffer, std::size_t& capacity, const void* data, std::size_t bytes) {
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  if (bytes > capacity) capacity = std::max(bytes, capacity * 2);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(capacity), nullptr, GL_STREAM_DRAW);
  if (bytes > 0) glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), data);
}

}  // namespace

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
  std::uint32_t next_mesh = 1, next_texture = 1;
  render_target scene, bloom_a, bloom_b;
  glm::ivec2 last_target{0};

  // Per-frame scratch kept between frames so steady frames do not allocate.
  std::vector<glm::mat4> instances;
  std::vector<instance_batch> batches;
  std::vector<glm::vec4> particle_data;
  std::vector<sprite_vertex> sprite_vertices;
  std::vector<sprite_batch> sprite_batches;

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

  void bind_texture(gl_program& p, texture_handle h) {
    const gpu_texture* t = texture(h);
    p.set("u_has_texture", t ? 1 : 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, t ? t->id : 0);
    p.set("u_texture", 0);
  }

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

  void full_screen(gl_program& p) {
    p.use();
    glBindVertexArray(empty_vao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
  }
};

std::unique_ptr<renderer> renderer::create(std::string& error, int quality) {
  auto r = std::unique_ptr<renderer>(new renderer());
  r->impl_ = std::make_unique<impl>();
  auto& d = *r->impl_;
  d.gles = !epoxy_is_desktop_gl();
  namespace s = shaders;
  if (!d.lit.build(d.gles, s::lit_vertex, s::lit_fragment, "lit", error) ||
      !d.sky.build(d.gles, s::sky_vertex, s::sky_fragment, "sky", error) ||
      !d.particles.build(d.gles, s::particle_vertex, s::particle_fragment, "particle", error) ||
      !d.sprites.build(d.gles, s::sprite_vertex, s::sprite_fragment, "sprite", error) ||
      !d.bright.build(d.gles, s::sky_vertex, s::bright_fragment, "bright", error) ||
      !d.blur.build(d.gles, s::sky_vertex, s::blur_fragment, "blur", error) ||
      !d.composite.build(d.gles, s::sky_vertex, s::composite_fragment, "composite", error)) {
    return nullptr;
  }
  glGenVertexArrays(1, &d.empty_vao);
  glGenBuffers(1, &d.instance_vbo);

  glGenVertexArrays(1, &d.particle_vao);
  glBindVertexArray(d.particle_vao);
  glGenBuffers(1, &d.particle_corner_vbo);
  const float corners[] = {-0.5f, -0.5f, 0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f};
  glBindBuffer(GL_ARRAY_BUFFER, d.particle_corner_vbo);
  glBufferData(GL_ARRAY_BUFFER, sizeof(corners), corners, GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
  glGenBuffers(1, &d.particle_vbo);
  glEnableVertexAttribArray(1);
  glEnableVertexAttribArray(2);
  glVertexAttribDivisor(1, 1);
  glVertexAttribDivisor(2, 1);

  glGenVertexArrays(1, &d.sprite_vao);
  glBindVertexArray(d.sprite_vao);
  glGenBuffers(1, &d.sprite_vbo);
  glBindBuffer(GL_ARRAY_BUFFER, d.sprite_vbo);
  const auto stride = static_cast<GLsizei>(sizeof(sprite_vertex));
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(sprite_vertex, position)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(sprite_vertex, uv)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(sprite_vertex, color)));
  glBindVertexArray(0);

  r->set_quality(quality);
  return r;
}

renderer::~renderer() = default;

mesh_handle renderer::upload_mesh(const mesh_data& m) {
  gpu_mesh g;
  for (std::size_t i = 0; i < m.submesh_count(); ++i) g.submeshes.push_back(m.get_submesh(i));
  const aabb box = bounds(m);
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
  for (GLuint i = 0; i < 4; ++i) {
    glEnableVertexAttribArray(attr_instance + i);
    glVertexAttribDivisor(attr_instance + i, 1);
  }
  glGenBuffers(1, &g.ibo);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(m.indices.size() * sizeof(std::uint32_t)),
               m.indices.data(), GL_STATIC_DRAW);
  glBindVertexArray(0);
  const std::uint32_t id = impl_->next_mesh++;
  impl_->meshes.emplace(id, std::move(g));
  return {id};
}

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

texture_handle renderer::create_texture(int width, int height, int channels, const std::uint8_t* pixels,
                                        texture_filter filter, bool repeat) {
  if (width <= 0 || height <= 0 || (channels != 1 && channels != 4)) return {};
  gpu_texture t{0, width, height, channels};
  glGenTextures(1, &t.id);
  glBindTexture(GL_TEXTURE_2D, t.id);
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

bool renderer::update_texture(texture_handle h, int x, int y, int width, int height, const std::uint8_t* pixels) {
  const gpu_texture* t = impl_->texture(h);
  if (!t || x < 0 || y < 0 || width < 0 || height < 0 || x + width > t->width || y + height > t->height) return false;
  glBindTexture(GL_TEXTURE_2D, t->id);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, width, height, t->channels == 1 ? GL_RED : GL_RGBA, GL_UNSIGNED_BYTE,
                  pixels);
  return true;
}

void renderer::destroy_texture(texture_handle h) {
  auto it = impl_->textures.find(h.id);
  if (it == impl_->textures.end()) return;
  glDeleteTextures(1, &it->second.id);
  impl_->textures.erase(it);
}

void renderer::set_quality(int level) { quality_ = quality_level(level); }

void renderer::render(const render_scene& scene, const camera_params& view_camera, glm::ivec2 target_size) {
  auto& d = *impl_;
  stats_ = {};
  d.last_target = glm::ivec2(0);
  if (target_size.x <= 0 || target_size.y <= 0) return;
  d.last_target = target_size;
  const glm::ivec2 size = glm::max(glm::ivec2(glm::vec2(target_size) * quality_.resolution_scale), glm::ivec2(1));
  stats_.scene_size = size;
  d.scene.ensure(size, quality_.msaa_samples, true);

  const camera_params camera = fitted_to(view_camera, target_size);
  const glm::mat4 view = view_matrix(camera);
  const glm::mat4 view_proj = projection_matrix(camera) * view;
  const frustum view_frustum = frustum_of(view_proj);
  const glm::vec3 cam_right = camera.rotation * glm::vec3(1, 0, 0);
  const glm::vec3 cam_up = camera.rotation * glm::vec3(0, 1, 0);
  const environment& env = scene.env;
  const glm::vec3 to_sun = -glm::normalize(env.sun.direction);
  const glm::vec3 sun_color = env.sun.color * env.sun.intensity;

  glBindFramebuffer(GL_FRAMEBUFFER, d.scene.draw_fbo());
  glViewport(0, 0, size.x, size.y);
  glDepthMask(GL_TRUE);
  glClearColor(env.sky_horizon.r, env.sky_horizon.g, env.sky_horizon.b, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

  // Gather mesh draws: opaque ones grouped by (mesh, submesh, equal material) for
  // instancing; transparent ones alone, far to near.
  d.instances.clear();
  d.batches.clear();
  struct transparent_draw {
    const gpu_mesh* mesh;
    std::size_t sub;
    const material* mat;
    const glm::mat4* transform;
    float depth;
  };
  std::vector<transparent_draw> transparent;
  std::map<std::pair<std::uint32_t, std::size_t>, std::vector<std::size_t>> buckets;
  std::vector<std::vector<const glm::mat4*>> members;
  static const material default_material{};
  scene.items.for_each([&](const render_item& item) {
    if (!item.visible) return;
    auto it = d.meshes.find(item.mesh.id);
    if (it == d.meshes.end()) return;
    const gpu_mesh& mesh = it->second;
    const glm::mat4& m = item.transform;
    const float scale = std::sqrt(std::max({glm::dot(glm::vec3(m[0]), glm::vec3(m[0])),
                                            glm::dot(glm::vec3(m[1]), glm::vec3(m[1])),
                                            glm::dot(glm::vec3(m[2]), glm::vec3(m[2]))}));
    if (!intersects(view_frustum, glm::vec3(m * glm::vec4(mesh.centre, 1.0f)), mesh.radius * scale)) {
      ++stats_.culled;
      return;
    }
    for (std::size_t sub = 0; sub < mesh.submeshes.size(); ++sub) {
      if (mesh.submeshes[sub].index_count == 0) continue;
      const material* mat = sub < item.materials.size() ? &item.materials[sub]
                            : item.materials.empty()     ? &default_material
                                                         : &item.materials.back();
      if (mat->transparent) {
        const glm::vec3 p(item.transform[3]);
        transparent.push_back({&mesh, sub, mat, &item.transform, -(view * glm::vec4(p, 1.0f)).z});
        continue;
      }
      auto& bucket = buckets[{item.mesh.id, sub}];
      std::size_t found = members.size();
      for (std::size_t b : bucket) {
        if (*d.batches[b].mat == *mat) {
          found = b;
          break;
        }
      }
      if (found == members.size()) {
        bucket.push_back(d.batches.size());
        d.batches.push_back({&mesh, sub, mat, 0, 0});
        members.emplace_back();
      }
      members[found].push_back(&item.transform);
    }
  });
  for (std::size_t b = 0; b < d.batches.size(); ++b) {
    d.batches[b].first = d.instances.size();
    d.batches[b].count = members[b].size();
    for (const glm::mat4* m : members[b]) d.instances.push_back(*m);
  }
  std::sort(transparent.begin(), transparent.end(),
            [](const transparent_draw& a, const transparent_draw& b) { return a.depth > b.depth; });
  const std::size_t transparent_first = d.instances.size();
  for (const auto& t : transparent) d.instances.push_back(*t.transform);
  stream(d.instance_vbo, d.instance_capacity, d.instances.data(), d.instances.size() * sizeof(glm::mat4));

  // Lit pass state shared by every mesh draw.
  auto& lit = d.lit;
  lit.use();
  lit.set("u_view_proj", view_proj);
  lit.set("u_camera_pos", camera.position);
  lit.set("u_sun_dir", to_sun);
  lit.set("u_sun_color", sun_color);
  lit.set("u_ambient_sky", env.ambient);
  lit.set("u_ambient_ground", env.ambient_ground);
  lit.set("u_fog_mode", static_cast<int>(env.fog.mode));
  lit.set("u_fog_color", env.fog.color);
  lit.set("u_fog_params", glm::vec3(env.fog.start, env.fog.end, env.fog.density));
  const bool clouds = quality_.cloud_shadows && env.clouds.enabled;
  lit.set("u_clouds", clouds ? 1 : 0);
  lit.set("u_cloud_params", glm::vec4(env.clouds.scale, env.clouds.darkness, env.clouds.coverage, 0.0f));
  lit.set("u_cloud_offset", -env.clouds.wind * env.time);
  const std::size_t lights = std::min({scene.point_lights.size(), quality_.max_point_lights, std::size_t{8}});
  glm::vec4 light_pos[8];
  glm::vec3 light_color[8];
  for (std::size_t i = 0; i < lights; ++i) {
    const auto& l = scene.point_lights[i];
    light_pos[i] = glm::vec4(l.position, std::max(l.range, 0.001f));
    light_color[i] = l.color * l.intensity;
  }
  lit.set("u_point_count", static_cast<int>(lights));
  if (lights > 0) {
    glUniform4fv(lit.location("u_point_pos_range[0]"), static_cast<GLsizei>(lights), &light_pos[0].x);
    glUniform3fv(lit.location("u_point_color[0]"), static_cast<GLsizei>(lights), &light_color[0].x);
  }

  const auto draw_instances = [&](const gpu_mesh& mesh, std::size_t sub, const material& mat, std::size_t first,
                                  std::size_t count) {
    lit.set("u_base_color", mat.base_color);
    lit.set("u_emission", mat.emission_enabled ? mat.emission : glm::vec3(0.0f));
    lit.set("u_specular", mat.specular);
    lit.set("u_shininess", std::max(mat.shininess, 1.0f));
    lit.set("u_unlit", mat.unlit ? 1 : 0);
    d.bind_texture(lit, mat.texture);
    glBindVertexArray(mesh.vao);
    glBindBuffer(GL_ARRAY_BUFFER, d.instance_vbo);
    for (GLuint i = 0; i < 4; ++i) {
      glVertexAttribPointer(attr_instance + i, 4, GL_FLOAT, GL_FALSE, sizeof(glm::mat4),
                            reinterpret_cast<void*>(first * sizeof(glm::mat4) + i * sizeof(glm::vec4)));
    }
    const submesh& s = mesh.submeshes[sub];
    glDrawElementsInstanced(GL_TRIANGLES, static_cast<GLsizei>(s.index_count), GL_UNSIGNED_INT,
                            reinterpret_cast<void*>(s.first_index * sizeof(std::uint32_t)),
                            static_cast<GLsizei>(count));
    ++stats_.draw_calls;
    stats_.instances += static_cast<int>(count);
  };

  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  for (const auto& b : d.batches) draw_instances(*b.mesh, b.sub, *b.mat, b.first, b.count);

  // The sky goes after the opaque meshes: at the far plane, it shades only the pixels
  // nothing covers.
  glDepthMask(GL_FALSE);
  glDisable(GL_CULL_FACE);
  d.sky.use();
  d.sky.set("u_inverse_view_proj", glm::inverse(view_proj));
  d.sky.set("u_zenith", env.sky_zenith);
  d.sky.set("u_horizon", env.sky_horizon);
  d.sky.set("u_sun_dir", to_sun);
  d.sky.set("u_sun_color", sun_color);
  d.full_screen(d.sky);
  ++stats_.draw_calls;

  // Everything after the opaque meshes blends and leaves depth alone.

  // Decals first so transparent surfaces and effects lie over them.
  d.sprite_vertices.clear();
  d.sprite_batches.clear();
  scene.decals.for_each([&](const decal& dc) {
    const std::size_t first = d.sprite_vertices.size();
    append_quad(ground_quad(dc.centre + glm::vec3(0.0f, dc.lift, 0.0f), dc.size, dc.rotation_radians, dc.color),
                d.sprite_vertices);
    d.add_sprite_batch(first, dc.texture, 2, blend_mode::alpha, true);
  });
  const std::size_t decal_batches = d.sprite_batches.size();
  scene.lines.for_each([&](const line_renderer& l) {
    const std::size_t first = d.sprite_vertices.size();
    if (l.world_space) {
      line_geometry(l.points, l.width, l.color, camera.position, d.sprite_vertices);
    } else {
      std::vector<glm::vec3> world(l.points.size());
      for (std::size_t i = 0; i < world.size(); ++i) world[i] = glm::vec3(l.transform * glm::vec4(l.points[i], 1.0f));
      line_geometry(world, l.width, l.color, camera.position, d.sprite_vertices);
    }
    d.add_sprite_batch(first, {}, l.soft_edges ? 1 : 0, l.blend, true);
  });
  const std::size_t line_batches = d.sprite_batches.size();
  // Overlays: far bars first so near ones cover them.
  std::vector<const bar*> bars;
  scene.bars.for_each([&](const bar& b) { bars.push_back(&b); });
  std::sort(bars.begin(), bars.end(), [&](const bar* a, const bar* b) {
    return glm::distance(a->anchor, camera.position) > glm::distance(b->anchor, camera.position);
  });
  const facing axes{cam_right, cam_up};
  for (const bar* b : bars) {
    const std::size_t first = d.sprite_vertices.size();
    const bar_quads q = bar_geometry(*b, axes);
    append_quad(q.background, d.sprite_vertices);
    if (q.has_fill) append_quad(q.fill, d.sprite_vertices);
    d.add_sprite_batch(first, {}, 0, blend_mode::alpha, false);
  }
  const std::size_t bar_batches = d.sprite_batches.size();
  // World-space UI panels: depth tested, far panels first; inside a panel its own order, the
  // panel being flat.
  std::vector<const world_quad_panel*> panels;
  for (const world_quad_panel& p : scene.world_quads) panels.push_back(&p);
  std::stable_sort(panels.begin(), panels.end(), [&](const world_quad_panel* a, const world_quad_panel* b) {
    return glm::distance(a->centre, camera.position) > glm::distance(b->centre, camera.position);
  });
  for (const world_quad_panel* p : panels) {
    for (const world_quad_run& run : p->runs) {
      if (std::size_t(run.first) + run.count > p->vertices.size()) continue;
      const std::size_t first = d.sprite_vertices.size();
      d.sprite_vertices.insert(d.sprite_vertices.end(), p->vertices.begin() + run.first,
                               p->vertices.begin() + run.first + run.count);
      d.add_sprite_batch(first, run.texture, 0, blend_mode::alpha, true);
    }
  }
  const std::size_t panel_batches = d.sprite_batches.size();
  scene.sprites.for_each([&](const sprite& s) {
    const std::size_t first = d.sprite_vertices.size();
    append_quad(facing_quad(s.anchor, s.offset, s.size, axes, s.uv_rect, s.color), d.sprite_vertices);
    d.add_sprite_batch(first, s.texture, 0, blend_mode::alpha, false);
  });
  stream(d.sprite_vbo, d.sprite_capacity, d.sprite_vertices.data(),
         d.sprite_vertices.size() * sizeof(sprite_vertex));

  const auto draw_sprites = [&](std::size_t from, std::size_t to) {
    auto& sp = d.sprites;
    sp.use();
    sp.set("u_view_proj", view_proj);
    glBindVertexArray(d.sprite_vao);
    glDisable(GL_CULL_FACE);
    for (std::size_t i = from; i < to; ++i) {
      const auto& b = d.sprite_batches[i];
      set_blend(b.blend);
      if (b.depth_test) glEnable(GL_DEPTH_TEST);
      else glDisable(GL_DEPTH_TEST);
      sp.set("u_mode", b.mode);
      d.bind_texture(sp, b.texture);
      glDrawArrays(GL_TRIANGLES, static_cast<GLint>(b.first), static_cast<GLsizei>(b.count));
      ++stats_.draw_calls;
    }
    glEnable(GL_DEPTH_TEST);
  };
  draw_sprites(0, decal_batches);

  if (!transparent.empty()) {
    lit.use();
    glEnable(GL_CULL_FACE);
    set_blend(blend_mode::alpha);
    for (std::size_t i = 0; i < transparent.size(); ++i) {
      const auto& t = transparent[i];
      draw_instances(*t.mesh, t.sub, *t.mat, transparent_first + i, 1);
    }
  }

  // Particles: alpha-blended systems before additive ones, so glow sits on top of smoke.
  d.particle_data.clear();
  struct particle_draw {
    const particle_system* system;
    std::size_t first, count;
  };
  std::vector<particle_draw> particle_draws;
  for (int pass = 0; pass < 2; ++pass) {
    const blend_mode want = pass == 0 ? blend_mode::alpha : blend_mode::additive;
    scene.particles.for_each([&](const particle_system& ps) {
      if (ps.settings().blend != want || ps.particles().empty()) return;
      const std::size_t first = d.particle_data.size() / 2;
      const bool local = !ps.settings().world_space;
      for (const particle& p : ps.particles()) {
        const glm::vec3 pos = local ? glm::vec3(ps.transform() * glm::vec4(p.position, 1.0f)) : p.position;
        d.particle_data.emplace_back(pos, p.size);
        d.particle_data.push_back(p.color);
      }
      particle_draws.push_back({&ps, first, ps.particles().size()});
    });
  }
  if (!particle_draws.empty()) {
    stream(d.particle_vbo, d.particle_capacity, d.particle_data.data(), d.particle_data.size() * sizeof(glm::vec4));
    auto& pp = d.particles;
    pp.use();
    pp.set("u_view_proj", view_proj);
    pp.set("u_camera_right", cam_right);
    pp.set("u_camera_up", cam_up);
    glBindVertexArray(d.particle_vao);
    glBindBuffer(GL_ARRAY_BUFFER, d.particle_vbo);
    glDisable(GL_CULL_FACE);
    for (const auto& pd : particle_draws) {
      const std::size_t offset = pd.first * 2 * sizeof(glm::vec4);
      glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, 2 * sizeof(glm::vec4), reinterpret_cast<void*>(offset));
      glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, 2 * sizeof(glm::vec4),
                            reinterpret_cast<void*>(offset + sizeof(glm::vec4)));
      set_blend(pd.system->settings().blend);
      d.bind_texture(pp, pd.system->settings().texture);
      glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, static_cast<GLsizei>(pd.count));
      ++stats_.draw_calls;
      stats_.particles += static_cast<int>(pd.count);
    }
  }

  draw_sprites(decal_batches, line_batches);
  // World panels before the bars: those are drawn without depth and stay on top.
  draw_sprites(bar_batches, panel_batches);
  draw_sprites(line_batches, bar_batches);
  draw_sprites(panel_batches, d.sprite_batches.size());

  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  d.scene.resolve();

  // Final pass to the window, with or without the post effects.
  const bool post = post_effects();
  const bool bloom = post && quality_.bloom;
  if (bloom) {
    const glm::ivec2 small = glm::max(size / 4, glm::ivec2(1));
    d.bloom_a.ensure(small, 0, false);
    d.bloom_b.ensure(small, 0, false);
    glViewport(0, 0, small.x, small.y);
    glBindFramebuffer(GL_FRAMEBUFFER, d.bloom_a.fbo);
    d.bright.use();
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, d.scene.color);
    d.bright.set("u_source", 0);
    d.bright.set("u_texel", glm::vec2(1.0f) / glm::vec2(size));
    d.bright.set("u_threshold", post_.bloom_threshold);
    d.full_screen(d.bright);
    for (int i = 0; i < 2; ++i) {
      const bool horizontal = i == 0;
      glBindFramebuffer(GL_FRAMEBUFFER, horizontal ? d.bloom_b.fbo : d.bloom_a.fbo);
      d.blur.use();
      glBindTexture(GL_TEXTURE_2D, horizontal ? d.bloom_a.color : d.bloom_b.color);
      d.blur.set("u_source", 0);
      d.blur.set("u_step", horizontal ? glm::vec2(1.0f / small.x, 0.0f) : glm::vec2(0.0f, 1.0f / small.y));
      d.full_screen(d.blur);
    }
    stats_.draw_calls += 3;
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, target_size.x, target_size.y);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, d.scene.color);
  if (post) {
    auto& c = d.composite;
    c.use();
    c.set("u_scene", 0);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, bloom ? d.bloom_a.color : d.scene.color);
    c.set("u_bloom", 1);
    c.set("u_bloom_on", bloom ? 1 : 0);
    c.set("u_bloom_strength", post_.bloom_strength);
    c.set("u_exposure", post_.exposure);
    c.set("u_contrast", post_.contrast);
    c.set("u_saturation", post_.saturation);
    c.set("u_tint", post_.tint);
    c.set("u_vignette", post_.vignette);
    d.full_screen(c);
    glActiveTexture(GL_TEXTURE0);
  } else {
    // A blit is the cheapest copy (and scale) there is on every driver.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, d.scene.fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, size.x, size.y, 0, 0, target_size.x, target_size.y, GL_COLOR_BUFFER_BIT,
                      size == target_size ? GL_NEAREST : GL_LINEAR);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }
  ++stats_.draw_calls;
  glBindVertexArray(0);
}

image renderer::capture() const {
  image img;
  img.width = impl_->last_target.x;
  img.height = impl_->last_target.y;
  img.channels = 4;
  if (img.empty()) return {};
  img.pixels.resize(static_cast<std::size_t>(img.width) * img.height * 4);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, img.width, img.height, GL_RGBA, GL_UNSIGNED_BYTE, img.pixels.data());
  flip_rows(img);
  return img;
}

}  // namespace engine
