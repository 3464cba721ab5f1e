// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/d3d/GlyphText.h"

#include <QFontMetricsF>
#include <QOpenGLContext>
#include <QOpenGLFunctions_3_3_Core>
#include <QOpenGLVersionFunctionsFactory>
#include <QPainter>
#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <string>

#include "platform/d3d/ShaderProgram.h"

namespace zorvane {

namespace {

// The texture grows downwards by whole pages when a glyph no longer fits.
constexpr int kAtlasWidth = 512, kAtlasPageHeight = 128;
// Room around each glyph's advance for ink that reaches past it (italic
// overhangs, antialiased edges).
constexpr int kCellPad = 2;

// Maps surface pixels to clip space with y flipped. On an 800 x 600 surface the pixel (200, 150)
// becomes (-0.5, 0.5). The three attribute locations must match the indices set up in the
// constructor.
const char* const kVertexShader = R"(#version 330 core
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 texel;
layout(location = 2) in vec3 colour;
uniform vec2 surfaceSize;
out vec2 uv;
out vec3 textColour;
void main() {
  // Pixels from the top-left corner, y down, to GL's clip space.
  gl_Position = vec4(2.0 * position.x / surfaceSize.x - 1.0,
                     1.0 - 2.0 * position.y / surfaceSize.y, 0.0, 1.0);
  uv = texel;
  textColour = colour;
}
)";

// The colour is multiplied by the coverage here, so Draw must blend with GL_ONE as the source
// factor; GL_SRC_ALPHA would apply the coverage twice.
const char* const kFragmentShader = R"(#version 330 core
in vec2 uv;
in vec3 textColour;
uniform sampler2D coverage;
out vec4 fragment;
void main() {
  float a = texture(coverage, uv).r;
  fragment = vec4(textColour * a, a);
}
)";

}  // namespace

GlyphText::GlyphText(QOpenGLContext* context) {
  gl_ = QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_3_3_Core>(context);
  if (gl_ == nullptr || !gl_->initializeOpenGLFunctions())
    throw std::runtime_error("OpenGL 3.3 core functions are not available");
  // Comes before any other GL object is made: a constructor that throws gets no destructor call,
  // so a shader error leaves no buffer or texture behind.
  BuildProgram();
  gl_->glGenVertexArrays(1, &vao_);
  gl_->glGenBuffers(1, &vbo_);
  gl_->glBindVertexArray(vao_);
  // glVertexAttribPointer records the buffer bound at the time of the call, so vbo_ has to be
  // bound before the attributes are described.
  gl_->glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  const auto stride = static_cast<GLsizei>(sizeof(QuadVertex));
  gl_->glEnableVertexAttribArray(0);
  gl_->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride,
                             reinterpret_cast<void*>(offsetof(QuadVertex, x)));
  gl_->glEnableVertexAttribArray(1);
  gl_->glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride,
                             reinterpret_cast<void*>(offsetof(QuadVertex, u)));
  gl_->glEnableVertexAttribArray(2);
  gl_->glVertexAttribPointer(2, 3, GL_FLOAT, GL_FALSE, stride,
                             reinterpret_cast<void*>(offsetof(QuadVertex, colour)));
  gl_->glBindVertexArray(0);
  gl_->glBindBuffer(GL_ARRAY_BUFFER, 0);

  gl_->glGenTextures(1, &texture_);
  // Only level 0 is ever uploaded, so the minifying filter must be one without mipmaps; GL's
  // default would leave the texture incomplete.
  gl_->glBindTexture(GL_TEXTURE_2D, texture_);
  // One texel per pixel at whole-pixel positions: nearest is exact.
  gl_->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  gl_->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  gl_->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  gl_->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  gl_->glBindTexture(GL_TEXTURE_2D, 0);
  // font_ already equals QFont(), but the atlas is still null, so SetFont does not return early
  // and creates the first page.
  SetFont(QFont());
}

GlyphText::~GlyphText() {
  if (!released_ && QOpenGLContext::currentContext() != nullptr)
    ReleaseResources();
}

void GlyphText::BuildProgram() {
  program_ = LinkShaderProgram(gl_, kVertexShader, kFragmentShader, "the text shader");
  surfaceSize_ = gl_->glGetUniformLocation(program_, "surfaceSize");
  // glUniform1i acts on the program in use. Unit 0 is the one Draw binds the texture to, so the
  // sampler is set just once.
  gl_->glUseProgram(program_);
  gl_->glUniform1i(gl_->glGetUniformLocation(program_, "coverage"), 0);
  gl_->glUseProgram(0);
}

void GlyphText::ReleaseResources() {
  if (released_)
    return;
  // Never cleared again: a second call does nothing, and Draw returns at once from here on.
  released_ = true;
  if (vbo_)
    gl_->glDeleteBuffers(1, &vbo_);
  if (vao_)
    gl_->glDeleteVertexArrays(1, &vao_);
  if (texture_)
    gl_->glDeleteTextures(1, &texture_);
  if (program_)
    gl_->glDeleteProgram(program_);
  vbo_ = vao_ = texture_ = program_ = 0;
}

void GlyphText::SetFont(const QFont& font) {
  if (font == font_ && !atlas_.isNull())
    return;
  font_ = font;
  // latin_ points into glyphs_, so the two must be emptied together or GlyphOf would follow
  // dangling pointers.
  glyphs_.clear();
  latin_.fill(nullptr);
  atlas_ = QImage(kAtlasWidth, kAtlasPageHeight, QImage::Format_Alpha8);
  atlas_.fill(0);
  nextX_ = nextY_ = rowHeight_ = 0;
  atlasChanged_ = true;
}

// Paints the glyph into the next free cell of the atlas the first time it
// is asked for.
const GlyphText::Glyph& GlyphText::GlyphOf(QChar c) {
  const char16_t code = c.unicode();
  if (code < latin_.size() && latin_[code] != nullptr)
    return *latin_[code];
  const auto found = glyphs_.find(code);
  if (found != glyphs_.end())
    return found->second;
  // Measured against the atlas image itself, so the metrics are for the same paint device the
  // glyph is painted on.
  const QFontMetricsF metrics(font_, &atlas_);
  const QRectF ink = metrics.boundingRect(c);
  const float advance = static_cast<float>(metrics.horizontalAdvance(c));
  // The cell spans both the ink and the advance, rounded outwards. Ink from -1.3 to 8.1 with an
  // advance of 7.4 gives left = -4, right = 11 and a width of 15.
  const int left = static_cast<int>(std::floor(std::min(ink.left(), 0.0))) - kCellPad;
  const int right = static_cast<int>(std::ceil(std::max(ink.right(), double{advance}))) + kCellPad;
  const int width = right - left;
  const int height = static_cast<int>(std::ceil(metrics.height())) + 2 * kCellPad;
  // A full row is closed and the next starts below its tallest cell.
  if (nextX_ + width > kAtlasWidth) {
    nextX_ = 0;
    nextY_ += rowHeight_;
    rowHeight_ = 0;
  }
  if (nextY_ + height > atlas_.height()) {
    // The page is added at the bottom, so painted cells keep their pixel positions and only their
    // v coordinates need rescaling.
    QImage taller(kAtlasWidth, atlas_.height() + kAtlasPageHeight, QImage::Format_Alpha8);
    taller.fill(0);
    QPainter copy(&taller);
    copy.setCompositionMode(QPainter::CompositionMode_Source);
    copy.drawImage(0, 0, atlas_);
    copy.end();
    atlas_ = taller;
    // The texture coordinates of every glyph so far change with the height.
    const auto scale = static_cast<float>(atlas_.height() - kAtlasPageHeight) /
                       static_cast<float>(atlas_.height());
    // Growing from 128 to 256 rows gives a scale of 0.5: a v of 0.25, row 32, becomes 0.125, still
    // row 32. The loop changes the glyphs in place, so the pointers in latin_ see it too.
    for (auto& [key, g] : glyphs_) {
      g.v0 *= scale;
      g.v1 *= scale;
    }
  }
  {
    // The block ends the painter before the atlas is used again. An opaque pen leaves just the
    // coverage in the alpha-only image.
    QPainter painter(&atlas_);
    painter.setFont(font_);
    painter.setPen(Qt::white);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    // Pen at the cell's left edge minus `left`, baseline one pad plus the
    // ascent below the cell's top.
    painter.drawText(QPointF(nextX_ - left, nextY_ + kCellPad + metrics.ascent()), QString(c));
  }
  const auto w = static_cast<float>(kAtlasWidth), h = static_cast<float>(atlas_.height());
  // A top of -kCellPad puts the quad's upper edge two pixels above the line's top, which matches
  // the pad added to the baseline above.
  const Glyph glyph{static_cast<float>(nextX_) / w,
                    static_cast<float>(nextY_) / h,
                    static_cast<float>(nextX_ + width) / w,
                    static_cast<float>(nextY_ + height) / h,
                    left,
                    -kCellPad,
                    width,
                    height,
                    advance};
  nextX_ += width;
  rowHeight_ = std::max(rowHeight_, height);
  atlasChanged_ = true;
  // References to unordered_map elements survive later insertions, so both the returned reference
  // and the latin_ entry hold until SetFont clears the map.
  const Glyph& made = glyphs_.emplace(code, glyph).first->second;
  if (code < latin_.size())
    latin_[code] = &made;
  return made;
}

void GlyphText::Write(int x, int y, uint32_t colour, const QString& text) {
  const float rgb[3] = {static_cast<float>((colour >> 16) & 0xFFu) / 255.0f,
                        static_cast<float>((colour >> 8) & 0xFFu) / 255.0f,
                        static_cast<float>(colour & 0xFFu) / 255.0f};
  // The pen keeps its fraction and only each quad is rounded, so rounding errors do not add up.
  // From x = 10 with advances of 7.4 the glyphs stand at 10, 17 and 25.
  double pen = x;
  for (const QChar c : text) {
    const Glyph& g = GlyphOf(c);
    const auto x0 = static_cast<float>(std::lround(pen) + g.left);
    const auto y0 = static_cast<float>(y + g.top);
    const float x1 = x0 + static_cast<float>(g.width), y1 = y0 + static_cast<float>(g.height);
    // Two triangles sharing the diagonal from top right to bottom left; the colour is filled in
    // below.
    const QuadVertex corners[6] = {{x0, y0, g.u0, g.v0, {}}, {x1, y0, g.u1, g.v0, {}},
                                   {x0, y1, g.u0, g.v1, {}}, {x1, y0, g.u1, g.v0, {}},
                                   {x1, y1, g.u1, g.v1, {}}, {x0, y1, g.u0, g.v1, {}}};
    for (QuadVertex v : corners) {
      std::copy(rgb, rgb + 3, v.colour);
      quads_.push_back(v);
    }
    pen += g.advance;
  }
}

void GlyphText::DrawFrame(GLuint framebuffer, int width, int height) {
  // Swapping lets both vectors keep their capacity from frame to frame. After a frame without any
  // Write, shown_ is empty and DrawShown draws nothing.
  shown_.swap(quads_);
  quads_.clear();
  Draw(shown_, framebuffer, width, height);
}

void GlyphText::DrawShown(GLuint framebuffer, int width, int height) {
  Draw(shown_, framebuffer, width, height);
}

void GlyphText::Draw(const std::vector<QuadVertex>& quads, GLuint framebuffer, int width,
                     int height) {
  // Returning here leaves atlasChanged_ set, so glyphs painted meanwhile are uploaded by the next
  // call that does draw.
  if (released_ || quads.empty() || width <= 0 || height <= 0)
    return;
  gl_->glActiveTexture(GL_TEXTURE0);
  gl_->glBindTexture(GL_TEXTURE_2D, texture_);
  if (atlasChanged_) {
    gl_->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // GL counts the row length in pixels; at one byte per pixel bytesPerLine is the same number.
    // Both unpack settings go back to GL's defaults afterwards, so other uploads are not affected.
    gl_->glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(atlas_.bytesPerLine()));
    // The whole image is sent again, since the atlas may have grown and the texture must take its
    // new height.
    gl_->glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, atlas_.width(), atlas_.height(), 0, GL_RED,
                      GL_UNSIGNED_BYTE, atlas_.constBits());
    gl_->glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    gl_->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    atlasChanged_ = false;
  }
  gl_->glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  gl_->glViewport(0, 0, width, height);
  gl_->glUseProgram(program_);
  gl_->glUniform2f(surfaceSize_, static_cast<float>(width), static_cast<float>(height));
  gl_->glBindVertexArray(vao_);
  gl_->glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  const size_t bytes = quads.size() * sizeof(QuadVertex);
  // At least doubles when it grows, so slowly lengthening text seldom reallocates. A vertex takes
  // 28 bytes and a glyph 168: after 10 glyphs (1680 bytes), 12 glyphs need 2016 and get 3360.
  if (bytes > vboBytes_) {
    vboBytes_ = std::max(bytes, vboBytes_ * 2);
    gl_->glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vboBytes_), nullptr, GL_STREAM_DRAW);
  }
  gl_->glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), quads.data());
  // Premultiplied coverage over the frame; depth, culling and the scene's
  // fill mode do not apply to text.
  gl_->glDisable(GL_DEPTH_TEST);
  gl_->glDisable(GL_CULL_FACE);
  gl_->glDisable(GL_SCISSOR_TEST);
  gl_->glDisable(GL_STENCIL_TEST);
  gl_->glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  // The framebuffer's own alpha is left as it was; only the colour channels receive text.
  gl_->glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
  gl_->glEnable(GL_BLEND);
  // White text at coverage 0.25 over a grey of 0.8 gives 0.25 + 0.8 * 0.75 = 0.85.
  gl_->glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  gl_->glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(quads.size()));
  gl_->glDisable(GL_BLEND);
  gl_->glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  gl_->glBindVertexArray(0);
  gl_->glUseProgram(0);
  gl_->glBindTexture(GL_TEXTURE_2D, 0);
}

}  // namespace zorvane
