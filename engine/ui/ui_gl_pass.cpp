/*
 * Uploads the UI's glyph pages and pictures to GL textures and draws the batched quad list with
 * one small shader. create() builds the program, the vertex layout and a white texel;
 * create_texture() hands out picture ids that batches refer to. Each draw() first brings the glyph
 * pages up to date, then rebuilds the vertex buffer and issues one draw call per batch it can
 * texture, in list order. The draw list must be built before draw(), because building it is what
 * puts new glyphs in the atlas.
 */
#include "engine/ui/ui_gl_pass.hpp"

#include <epoxy/gl.h>

#include <map>

#include "engine/render/gl_program.hpp"
#include "engine/ui/ui_system.hpp"

namespace engine {

namespace {
// Maps pixels with y down to clip space with y up. On a 1920x1080 screen, (960, 270) gives ndc (0,
// -0.5), and the negated y puts it at +0.5, in the upper half.
const char* k_vertex = R"(
uniform vec2 u_screen;
layout(location = 0) in vec2 a_position;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_color;
out vec2 v_uv;
out vec4 v_color;
void main() {
  v_uv = a_uv;
  v_color = a_color;
  vec2 ndc = a_position / u_screen * 2.0 - 1.0;
  gl_Position = vec4(ndc.x, -ndc.y, 0.0, 1.0);
}
)";

// Coverage textures (glyph pages, one channel) tint white by the vertex colour; pictures
// multiply it.
const char* k_fragment = R"(
uniform sampler2D u_texture;
uniform int u_coverage;
in vec2 v_uv;
in vec4 v_color;
out vec4 frag_color;
void main() {
  vec4 t = texture(u_texture, v_uv);
  frag_color = u_coverage == 1 ? vec4(v_color.rgb, v_color.a * t.r) : v_color * t;
}
)";

// Rows are tightly packed, hence the alignment of 1: a one-channel row 5 pixels wide is 5 bytes,
// where GL's default of 4 would step 8. There are no mipmaps, so the minifying filter must be set
// to one that needs none, or the texture would be incomplete.
GLuint make_texture(int w, int h, int channels, const std::uint8_t* pixels) {
  GLuint t = 0;
  glGenTextures(1, &t);
  glBindTexture(GL_TEXTURE_2D, t);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  GLenum format = channels == 1 ? GL_RED : GL_RGBA;
  GLint internal = channels == 1 ? GL_R8 : GL_RGBA8;
  glTexImage2D(GL_TEXTURE_2D, 0, internal, w, h, 0, format, GL_UNSIGNED_BYTE, pixels);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  return t;
}
}  // namespace

struct ui_gl_pass::impl {
  gl_program program;
  GLuint vao = 0, vbo = 0;
  GLuint white = 0;
  struct picture {
    GLuint id;
    bool coverage;
  };
  std::map<uint32_t, picture> pictures;
  // Ids start at 1 because 0 means failure to create_texture() and "no picture" to draw().
  uint32_t next_picture = 1;
  std::vector<GLuint> pages;
  uint64_t atlas_generation = ~0ull;
  std::vector<ui_vertex> vertices;
  std::vector<ui_batch> batches;

  // Deletes GL objects, so the context must still be current. Names still at 0, as after a failed
  // create(), are skipped.
  ~impl() {
    for (auto& [id, p] : pictures) glDeleteTextures(1, &p.id);
    if (!pages.empty()) glDeleteTextures(GLsizei(pages.size()), pages.data());
    if (white) glDeleteTextures(1, &white);
    if (vbo) glDeleteBuffers(1, &vbo);
    if (vao) glDeleteVertexArrays(1, &vao);
  }

  void sync_atlas(glyph_atlas& atlas) {
    // A new generation means the atlas started over, so the old textures no longer match its pages
    // and are rebuilt from scratch.
    if (atlas.generation() != atlas_generation) {
      if (!pages.empty()) glDeleteTextures(GLsizei(pages.size()), pages.data());
      pages.clear();
      atlas_generation = atlas.generation();
    }
    const int size = atlas.page_size();
    while (pages.size() < atlas.page_count()) {
      size_t p = pages.size();
      // The new texture takes the whole page, so the page is marked clean at once and the loop
      // below does not send it again.
      pages.push_back(make_texture(size, size, 1, atlas.page_pixels(p).data()));
      atlas.mark_clean(p);
    }
    for (size_t p = 0; p < pages.size(); ++p) {
      auto d = atlas.dirty(p);
      if (!d) continue;
      // Whole rows of the dirty band: one upload, no row-length state to restore.
      glBindTexture(GL_TEXTURE_2D, pages[p]);
      glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
      // One byte per pixel: a band starting at row 64 of a page 1024 wide begins at byte 65536.
      const uint8_t* rows = atlas.page_pixels(p).data() + size_t(d->y) * size;
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, d->y, size, d->h, GL_RED, GL_UNSIGNED_BYTE, rows);
      atlas.mark_clean(p);
    }
  }
};

std::unique_ptr<ui_gl_pass> ui_gl_pass::create(std::string& error) {
  std::unique_ptr<ui_gl_pass> p(new ui_gl_pass());
  p->impl_ = std::make_unique<impl>();
  auto& d = *p->impl_;
  if (!d.program.build(!epoxy_is_desktop_gl(), k_vertex, k_fragment, "ui", error)) return nullptr;
  glGenVertexArrays(1, &d.vao);
  glGenBuffers(1, &d.vbo);
  // The vertex array remembers the attribute pointers together with the buffer bound when each was
  // set, so vbo has to be bound before them.
  glBindVertexArray(d.vao);
  glBindBuffer(GL_ARRAY_BUFFER, d.vbo);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(ui_vertex), (void*)offsetof(ui_vertex, position));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(ui_vertex), (void*)offsetof(ui_vertex, uv));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(ui_vertex), (void*)offsetof(ui_vertex, color));
  glBindVertexArray(0);
  const std::uint8_t white[4] = {255, 255, 255, 255};
  // Quads without a picture sample this texel; multiplying by white leaves the plain vertex
  // colour.
  d.white = make_texture(1, 1, 4, white);
  return p;
}

ui_gl_pass::~ui_gl_pass() = default;

// Pictures stay alive until the pass is destroyed; nothing removes a single one.
uint32_t ui_gl_pass::create_texture(int width, int height, int channels, const std::uint8_t* pixels) {
  if (width <= 0 || height <= 0 || !pixels || (channels != 1 && channels != 4)) return 0;
  uint32_t id = impl_->next_picture++;
  impl_->pictures[id] = {make_texture(width, height, channels, pixels), channels == 1};
  return id;
}

void ui_gl_pass::draw(ui_system& ui, glm::ivec2 screen) {
  auto& d = *impl_;
  d.sync_atlas(ui.atlas());
  d.vertices.clear();
  d.batches.clear();
  batch_quads(ui.draw_list(), d.vertices, d.batches);
  if (d.vertices.empty()) return;

  glViewport(0, 0, screen.x, screen.y);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  // Alpha gets its own factors so that an opaque frame stays opaque: half-transparent over alpha 1
  // gives 0.5 + 0.5 = 1, where the colour factors would give 0.25 + 0.5 = 0.75.
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  d.program.use();
  d.program.set("u_screen", glm::vec2(screen));
  d.program.set("u_texture", 0);
  glActiveTexture(GL_TEXTURE0);
  glBindVertexArray(d.vao);
  // Binding the vertex array does not restore this binding, and glBufferData writes to whichever
  // buffer is bound here.
  glBindBuffer(GL_ARRAY_BUFFER, d.vbo);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(d.vertices.size() * sizeof(ui_vertex)), d.vertices.data(), GL_STREAM_DRAW);
  for (const ui_batch& b : d.batches) {
    // Also the fallback for a picture id that is not in the map: the quad is drawn in its plain
    // colour.
    GLuint tex = d.white;
    bool coverage = false;
    if (b.source == quad_source::atlas_page) {
      if (b.texture >= d.pages.size()) continue;
      tex = d.pages[b.texture];
      coverage = true;
    } else if (b.texture != 0) {
      auto it = d.pictures.find(b.texture);
      if (it != d.pictures.end()) {
        tex = it->second.id;
        coverage = it->second.coverage;
      }
    }
    d.program.set("u_coverage", coverage ? 1 : 0);
    glBindTexture(GL_TEXTURE_2D, tex);
    // Set for each batch, since the previous one may have left the test on. A clip ending at y 300
    // on a 1080-high screen has its scissor's lower edge at 780.
    if (b.clipped) {
      glEnable(GL_SCISSOR_TEST);
      // GL's scissor counts rows from the bottom.
      glScissor(GLint(b.clip.min.x), GLint(screen.y - b.clip.max.y), GLsizei(b.clip.width()), GLsizei(b.clip.height()));
    } else {
      glDisable(GL_SCISSOR_TEST);
    }
    glDrawArrays(GL_TRIANGLES, GLint(b.first_vertex), GLsizei(b.vertex_count));
  }
  // A scissor left on would also limit later clears and draws. Blending stays on and depth test
  // and culling stay off, so whatever draws next must set its own state.
  glDisable(GL_SCISSOR_TEST);
  glBindVertexArray(0);
}

}  // namespace engine
