#pragma once
// A linked GL program with cached uniform locations. Internal to the renderer.

#include <string>
#include <unordered_map>

#include <epoxy/gl.h>
#include <glm/glm.hpp>

namespace engine {

class program_cache;

class gl_program {
 public:
  // False with the compiler's log in `error`. With a cache, a stored binary of the same
  // sources is tried first and a freshly linked program is stored for the next run.
  bool build(bool gles, const char* vertex_body, const char* fragment_body, const std::string& name,
             std::string& error, const program_cache* cache = nullptr);
  bool from_cache() const { return from_cache_; }
  ~gl_program();
  gl_program() = default;
  gl_program(const gl_program&) = delete;
  gl_program& operator=(const gl_program&) = delete;

  void use() const { glUseProgram(id_); }
  GLint location(const char* name);
  void set(const char* name, int v) { glUniform1i(location(name), v); }
  void set(const char* name, float v) { glUniform1f(location(name), v); }
  void set(const char* name, glm::vec2 v) { glUniform2f(location(name), v.x, v.y); }
  void set(const char* name, glm::vec3 v) { glUniform3f(location(name), v.x, v.y, v.z); }
  void set(const char* name, glm::vec4 v) { glUniform4f(location(name), v.x, v.y, v.z, v.w); }
  void set(const char* name, const glm::mat4& m) { glUniformMatrix4fv(location(name), 1, GL_FALSE, &m[0][0]); }

 private:
  GLuint id_ = 0;
  bool from_cache_ = false;
  std::unordered_map<std::string, GLint> locations_;
};

}  // namespace engine
