// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Text over the finished 3D picture, drawn through GL from a glyph texture:
// each character is painted once (QPainter into an image, antialiased, the
// colour left to the shader) into one texture, and a line of text becomes one
// textured quad per character, placed at whole pixels on the font's advances.
// A frame's lines are collected by Write and drawn by DrawFrame in one call
// over the frame; the lines last drawn stay, so DrawShown can draw them
// again (the grabbed picture).
//
// Not thread safe: GUI thread, with the GL context the object was made in
// current for every call except Write.

#include <QtGui/qopengl.h>

#include <QFont>
#include <QImage>
#include <QString>
#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

class QOpenGLContext;
class QOpenGLFunctions_3_3_Core;

namespace zorvane {

class GlyphText {
 public:
  // Builds the program, the buffers and an empty glyph texture in `context`,
  // which must be current and offer OpenGL 3.3 core.
  explicit GlyphText(QOpenGLContext* context);
  ~GlyphText();

  GlyphText(const GlyphText&) = delete;
  GlyphText& operator=(const GlyphText&) = delete;

  // Frees the GL objects; the context must be current.
  void ReleaseResources();

  // The font every later Write uses.
  void SetFont(const QFont& font);

  // One line of this frame whose top-left corner is (x, y) in surface
  // pixels (y down), in `colour` (0x00RRGGBB). Parts outside the surface
  // are clipped.
  void Write(int x, int y, uint32_t colour, const QString& text);
  // Draws the lines written since the last DrawFrame into `framebuffer` of
  // width x height pixels, blending each glyph's coverage with its colour
  // over what is there; they become the lines shown.
  void DrawFrame(GLuint framebuffer, int width, int height);
  // Draws the lines shown by the last DrawFrame again.
  void DrawShown(GLuint framebuffer, int width, int height);

 private:
  struct Glyph {
    float u0, v0, u1, v1;  // in the texture, 0 .. 1
    int left, top;         // of the cell, from the pen position on the line's top
    int width, height;     // of the cell in pixels
    float advance;
  };
  struct QuadVertex {
    float x, y, u, v;
    float colour[3];
  };

  const Glyph& GlyphOf(QChar c);
  void Draw(const std::vector<QuadVertex>& quads, GLuint framebuffer, int width, int height);
  void BuildProgram();

  QOpenGLFunctions_3_3_Core* gl_ = nullptr;
  bool released_ = false;
  GLuint program_ = 0, vao_ = 0, vbo_ = 0, texture_ = 0;
  GLint surfaceSize_ = -1;
  size_t vboBytes_ = 0;

  QFont font_;
  QImage atlas_;  // coverage of every glyph painted so far
  bool atlasChanged_ = false;
  int nextX_ = 0, nextY_ = 0, rowHeight_ = 0;
  std::unordered_map<char16_t, Glyph> glyphs_;
  // The glyphs of the first 256 characters found so far, pointing into
  // glyphs_ (whose elements stay where they are): every frame's text looks
  // them up.
  std::array<const Glyph*, 256> latin_{};
  // Six vertices per glyph: the lines of the frame being drawn, and those
  // of the frame last drawn.
  std::vector<QuadVertex> quads_, shown_;
};

}  // namespace zorvane
