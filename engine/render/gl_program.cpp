#include "engine/render/gl_program.hpp"

#include <vector>

#include "engine/render/shaders.hpp"

namespace engine {

namespace {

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
    std::vector<char> log(static_cast<std::size_t>(length) + 1, '\0');
    glGetShaderInfoLog(s, length, nullptr, log.data());
    error = name + (stage == GL_VERTEX_SHADER ? " vertex" : " fragment") + " shader: " + log.data();
    glDeleteShader(s);
    return 0;
  }
  return s;
}

}  // namespace

bool gl_program::build(bool gles, const char* vertex_body, const char* fragment_body, const std::string& name,
                       std::string& error) {
  GLuint vs = compile(GL_VERTEX_SHADER, shaders::shader_source(gles, vertex_body), name, error);
  if (!vs) return false;
  GLuint fs = compile(GL_FRAGMENT_SHADER, shaders::shader_source(gles, fragment_body), name, error);
  if (!fs) {
    glDeleteShader(vs);
    return false;
  }
  id_ = glCreateProgram();
  glAttachShader(id_, vs);
  glAttachShader(id_, fs);
  glLinkProgram(id_);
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
    return false;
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
  locations_.emplace(name, loc);
  return loc;
}

}  // namespace engine
