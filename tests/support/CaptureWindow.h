// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Test support: the main window's side of the capture steps. Its recorder
// messages go to HandleRecorderMessage, as the main window routes them; the
// boxes it would show and its mouse-poll timer are recorded.

#include <string>
#include <vector>

#include "audio/SpectrumCapture.h"
#include "tests/support/MessageLog.h"

namespace zorvane::test {

class CaptureWindow : public SpectrumCapture {
 public:
  CaptureWindow() {
    log_.onMessage = [this](uint32_t m, WPARAM w) { HandleRecorderMessage(m, w); };
    ShowBanner = true;
    UseColors = true;
    ShowColumns = true;
    SetGridSize(24, 24);
  }

  std::vector<std::string> boxes;    // "caption: text"
  std::vector<std::string> reasons;  // each box's reason, in Czech
  bool pollTimer = true;
  int freezeUnchecks = 0;

 protected:
  HWND WindowHandle() const override { return log_.Handle(); }
  void SetMousePollTimer(bool enabled) override { pollTimer = enabled; }
  void UncheckFreezeBox() override {
    ++freezeUnchecks;
    Frozen = false;
  }
  void ShowErrorBox(const std::string& caption, const std::string& text,
                    const std::string& reason) override {
    boxes.push_back(caption + ": " + text);
    reasons.push_back(reason);
  }

 private:
  MessageLog log_;
};

}  // namespace zorvane::test
