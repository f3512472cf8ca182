/*
 * Builds a GL program from a cached driver binary or, failing that, from source, and looks up its
 * uniforms by name. build hashes both complete sources, asks the cache under that hash, otherwise
 * compiles and links, then offers the new binary to the cache. Everything here, the destructor
 * included, needs the GL context to be current, and the set overloads act on the program in use,
 * so use() comes before them.
 */
#include "engine/render/gl_program.hpp"

#include <algorithm>
#include <vector>

#include "engine/render/program_cache.hpp"
#include "engine/render/shaders.hpp"

namespace engine {

namespace {

// Returns 0 with `error` filled on failure; otherwise the caller owns the shader and must delete
// it.
GLuint compile(GLenum stage, const std::string& source, const std::string& name, std::string& error) {
  GLuint s = glCreateShader(stage);
  const char* text = source.c_str();
  glShaderSource(s, 1, &text, nullptr);
  glCompileShader(s);
  GLint ok = GL_FALSE;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (ok != GL_TRUE) {
    GLint length = 0;
    glGetShaderiv(s, GL_INFO_LOG_LENGTH, &length);
    // The extra byte keeps the text terminated even when the driver reports a log length of 0.
    std::vector<char> log(static_cast<std::size_t>(length) + 1, '\0');
    glGetShaderInfoLog(s, length, nullptr, log.data());
    error = name + (stage == GL_VERTEX_SHADER ? " vertex" : " fragment") + " shader: " + log.data();
    glDeleteShader(s);
    return 0;
  }
  return s;
}

// epoxy gives the version as major times ten plus minor, so 41 is 4.1. A driver may support the
// calls yet offer no formats, hence the second test.
bool binaries_supported(bool gles) {
  const int version = epoxy_gl_version();
  if (!(gles ? version >= 30 : version >= 41 || epoxy_has_gl_extension("GL_ARB_get_program_binary"))) return false;
  GLint formats = 0;
  glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &formats);
  return formats > 0;
}

bool linked(GLuint program) {
  GLint ok = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  return ok == GL_TRUE;
}

}  // namespace

bool gl_program::build(bool gles, const char* vertex_body, const char* fragment_body, const std::string& name,
                       std::string& error, const program_cache* cache) {
  const std::string vertex_source = shaders::shader_source(gles, vertex_body);
  const std::string fragment_source = shaders::shader_source(gles, fragment_body);
  const bool binaries = cache && binaries_supported(gles);
  // Chaining the two hashes gives one key, so an edit to either shader leads to a different entry.
  const std::uint64_t source_hash = stable_hash(fragment_source, stable_hash(vertex_source));
  from_cache_ = false;
  if (binaries) {
    if (auto stored = cache->load(name, source_hash)) {
      id_ = glCreateProgram();
      glProgramBinary(id_, stored->format, stored->bytes.data(), GLsizei(stored->bytes.size()));
      // A driver may refuse a binary it wrote itself (after an update that kept its version
      // string): that is a miss, not an error.
      if (linked(id_)) {
        from_cache_ = true;
        return true;
      }
      glDeleteProgram(id_);
      id_ = 0;
      // A refused binary can leave GL errors queued; they are drained so that a later glGetError
      // does not report them against unrelated calls.
      while (glGetError() != GL_NO_ERROR) {
      }
    }
  }
  GLuint vs = compile(GL_VERTEX_SHADER, vertex_source, name, error);
  if (!vs) return false;
  GLuint fs = compile(GL_FRAGMENT_SHADER, fragment_source, name, error);
  if (!fs) {
    glDeleteShader(vs);
    return false;
  }
  id_ = glCreateProgram();
  glAttachShader(id_, vs);
  glAttachShader(id_, fs);
  // The hint has to be set before linking, because the link is where the driver acts on it.
  if (binaries) glProgramParameteri(id_, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, GL_TRUE);
  glLinkProgram(id_);
  // Attached shaders are only marked for deletion here; GL frees them once the program goes.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = GL_FALSE;
  glGetProgramiv(id_, GL_LINK_STATUS, &ok);
  if (ok != GL_TRUE) {
    GLint length = 0;
    glGetProgramiv(id_, GL_INFO_LOG_LENGTH, &length);
    std::vector<char> log(static_cast<std::size_t>(length) + 1, '\0');
    glGetProgramInfoLog(id_, length, nullptr, log.data());
    error = name + " program: " + log.data();
    // id_ still holds the failed program, which the destructor deletes.
    return false;
  }
  if (binaries) {
    GLint length = 0;
    glGetProgramiv(id_, GL_PROGRAM_BINARY_LENGTH, &length);
    if (length > 0) {
      program_binary b;
      b.bytes.resize(std::size_t(length));
      GLenum format = 0;
      GLsizei written = 0;
      glGetProgramBinary(id_, length, &written, &format, b.bytes.data());
      // Trims the buffer to what the driver really wrote, which may be less than the length it
      // announced.
      b.bytes.resize(std::size_t(std::max(written, 0)));
      b.format = format;
      cache->store(name, source_hash, b);
    }
  }
  return true;
}

gl_program::~gl_program() {
  if (id_) glDeleteProgram(id_);
}

GLint gl_program::location(const char* name) {
  auto it = locations_.find(name);
  if (it != locations_.end()) return it->second;
  const GLint loc = glGetUniformLocation(id_, name);
  // A name the program lacks is stored as -1 too, so it is not queried again, and glUniform calls
  // silently ignore that location. Call build first, or the -1 is remembered for good.
  locations_.emplace(name, loc);
  return loc;
}

}  // namespace engine
