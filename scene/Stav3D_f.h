// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The renderer state window "Stav 3D vykreslovače": fill mode, lighting,
// shading, background, colours, the frame-rate text, transparency, the
// primitive type of the newest row and the full-screen switch. It keeps no
// state beyond its controls: each handler writes its device render state or
// main-window setting at once, whether the user clicks the control or code
// changes it, and ApplyStates sends them all at every surface
// initialisation. The frame reads ChWhite and ChAlpha directly.
//
// GUI thread only.

#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>

class QCheckBox;
class QPushButton;

namespace Ui {
class TStav3DF;
}

namespace zorvane {

class SpectrumState;
class TDXDraw;
class TRadioGroup;

class TStav3DF : public QWidget {
  Q_OBJECT

 public:
  // A tool window transient for `owner`: above it, but not above other
  // programs' windows. Created hidden; closing it only hides it. Creating it runs no handler.
  // `display` carries the device the render states go to (none while it is not initialised);
  // `spectrum` holds the colour switch. Both must outlive the window.
  TStav3DF(TDXDraw& display, SpectrumState& spectrum, QWidget* owner = nullptr);
  ~TStav3DF() override;

  // Set by the main window: its background colour (0x00RRGGBB) and frame-rate
  // switch, and its key handler, which the full-screen button calls with
  // Enter and Alt.
  std::function<void(uint32_t colour)> SetBackgroundColor;
  std::function<void(bool shown)> SetShowFPS;
  std::function<void(int key, Qt::KeyboardModifiers shift)> FormKeyDown;

  void ChWireframeClick();
  void ChLightingClick();
  void ChFlatClick();
  void ChWhiteClick();
  void ChColorsClick();
  void ChFPSClick();
  void ChAlphaClick();
  void RGObjectClick();
  void TlFullScClick();
  // Every handler above but the button's, in the window's order.
  void ApplyStates();

  QCheckBox* ChWireframe;
  QCheckBox* ChLighting;
  QCheckBox* ChFlat;
  QCheckBox* ChWhite;
  QCheckBox* ChColors;
  QCheckBox* ChAlpha;
  QCheckBox* ChFPS;
  TRadioGroup* RGObject;
  QPushButton* TlFullSc;

 private:
  void SetDeviceState(int32_t state, uint32_t value);

  TDXDraw& display_;
  SpectrumState& spectrum_;
  std::unique_ptr<Ui::TStav3DF> ui_;
};

}  // namespace zorvane
