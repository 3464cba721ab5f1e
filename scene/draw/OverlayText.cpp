// SPDX-License-Identifier: GPL-3.0-or-later
#include "scene/draw/OverlayText.h"

#include <QFontMetrics>
#include <QLocale>

#include "platform/Fonts.h"
#include "scene/draw/LabelDraw.h"

namespace zorvane {

// Chooses the overlay's font and gathers what one frame's labels need into a LabelFrame, which the
// WriteLabels overload taking a font and a frame then writes.
QFont OverlayFont() {
  return PointFont(kDefaultFace, OverlayText::kTextPointSize);
}

void WriteLabels(GlyphText& text, const SpectrumState& state, const TD3DColorPlane* surface,
                 const SceneControls& controls, int32_t width, int32_t height,
                 const std::optional<Pixel>& pointer) {
  const QFont font = OverlayFont();
  // The last field is the y below the frame rate: a font 13 pixels high gives 4 + 13 + 2 = 19.
  const LabelFrame frame{state,
                         surface,
                         controls,
                         width,
                         height,
                         pointer,
                         QLocale().decimalPoint().toStdString(),
                         OverlayText::kFpsY + QFontMetrics(font).height() + 2};
  WriteLabels(text, font, frame);
}

}  // namespace zorvane
