// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ToolWindow.h"

#include <QLabel>
#include <QWidget>

#include "platform/Fonts.h"

namespace zorvane {

namespace {
// Runs the caller's describe between setting the font and fitting the captions, then works on the
// labels and controls it returned, which must outlive the call.
constexpr int kToolWindowFontPixels = 11;
}  // namespace

void BuildToolWindow(QWidget& window, QSize clientArea,
                     const std::function<ToolWindowControls()>& describe) {
  window.setFont(PixelFont(kDefaultFace, kToolWindowFontPixels));
  const ToolWindowControls controls = describe();
  window.setFixedSize(clientArea);
  FitCaptions(&window);
  for (const auto& [label, texts] : controls.changingCaptions)
    FitCaptionToTexts(label, texts);
  window.setMouseTracking(true);
  for (QWidget* w : controls.pointed) {
    // Children do not inherit the window's mouse tracking, so each pointed control needs its own.
    w->setMouseTracking(true);
    w->installEventFilter(&window);
  }
}

}  // namespace zorvane
