// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/d3d/ShaderProgram.h"

#include <string>

#include "platform/d3d/D3DProgram.h"

namespace zorvane {

namespace {

// Turns two GLSL sources into one linked program: LinkShaderProgram has Compile make each shader,
// then attaches and links them. Each step deletes what it made before throwing DeviceError, so the
// caller gets either a program it must delete or an exception with nothing to clean up.
GLuint Compile(QOpenGLFunctions_3_3_Core* gl, GLenum type, const char* source, const char* what) {
  const GLuint shader = gl->glCreateShader(type);
  gl->glShaderSource(shader, 1, &source, nullptr);
  gl->glCompileShader(shader);
  GLint ok = 0;
  gl->glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[1024] = {};
    gl->glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    gl->glDeleteShader(shader);
    throw DeviceError(std::string(what) + " does not compile: " + log);
  }
  return shader;
}

}  // namespace

GLuint LinkShaderProgram(QOpenGLFunctions_3_3_Core* gl, const char* vertexSource,
                         const char* fragmentSource, const char* what) {
  const GLuint vs = Compile(gl, GL_VERTEX_SHADER, vertexSource, what);
  GLuint fs = 0;
  try {
    fs = Compile(gl, GL_FRAGMENT_SHADER, fragmentSource, what);
  } catch (...) {
    // Compile has deleted only its own failed shader, so the vertex shader must go here.
    gl->glDeleteShader(vs);
    throw;
  }
  const GLuint program = gl->glCreateProgram();
  gl->glAttachShader(program, vs);
  gl->glAttachShader(program, fs);
  gl->glLinkProgram(program);
  // Deleting an attached shader only marks it; GL frees it along with the program.
  gl->glDeleteShader(vs);
  gl->glDeleteShader(fs);
  GLint ok = 0;
  gl->glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[1024] = {};
    gl->glGetProgramInfoLog(program, sizeof log, nullptr, log);
    gl->glDeleteProgram(program);
    throw DeviceError(std::string(what) + " program does not link: " + log);
  }
  return program;
}

}  // namespace zorvane
