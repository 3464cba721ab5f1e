// SPDX-License-Identifier: GPL-3.0-or-later
#include "scene/Stav3D_f.h"

#include <QCheckBox>
#include <QPushButton>

#include "audio/SpectrumState.h"
#include "controls/RadioGroup.h"
#include "platform/ToolWindow.h"
#include "platform/display/DXDraw.h"
#include "scene/draw/SceneDraw.h"
#include "ui_Stav3D_f.h"

namespace zorvane {

namespace {
// Connects the controls of the renderer state window to whatever they govern. Device states go
// through SetDeviceState, colours and the row primitive to the spectrum object, and background,
// frame rate and full screen to callbacks set by the main window. Handlers read the control's
// current value instead of taking it as an argument, so a signal and ApplyStates can use the same
// code.
constexpr int kVirtualKeyReturn = 13;
constexpr uint32_t kWhite = 0xFFFFFFu;
}  // namespace

TStav3DF::TStav3DF(TDXDraw& display, SpectrumState& spectrum, QWidget* owner)
    : QWidget(owner, kToolWindowFlags),
      display_(display),
      spectrum_(spectrum),
      ui_(std::make_unique<Ui::TStav3DF>()) {
  // The control pointers are valid only once setupUi has created the widgets, so they are copied
  // inside this builder.
  BuildToolWindow(*this, {165, 237}, [this] {
    ui_->setupUi(this);
    ChWireframe = ui_->ChWireframe;
    ChLighting = ui_->ChLighting;
    ChFlat = ui_->ChFlat;
    ChWhite = ui_->ChWhite;
    ChColors = ui_->ChColors;
    ChAlpha = ui_->ChAlpha;
    ChFPS = ui_->ChFPS;
    RGObject = ui_->RGObject;
    TlFullSc = ui_->TlFullSc;
    return ToolWindowControls{};
  });

  // Connecting after the build keeps the initial values set there from running handlers. For check
  // boxes, toggled also fires when code changes the state, which clicked would not.
  connect(ChWireframe, &QCheckBox::toggled, this, &TStav3DF::ChWireframeClick);
  connect(ChLighting, &QCheckBox::toggled, this, &TStav3DF::ChLightingClick);
  connect(ChFlat, &QCheckBox::toggled, this, &TStav3DF::ChFlatClick);
  connect(ChWhite, &QCheckBox::toggled, this, &TStav3DF::ChWhiteClick);
  connect(ChColors, &QCheckBox::toggled, this, &TStav3DF::ChColorsClick);
  connect(ChFPS, &QCheckBox::toggled, this, &TStav3DF::ChFPSClick);
  connect(ChAlpha, &QCheckBox::toggled, this, &TStav3DF::ChAlphaClick);
  connect(RGObject, &TRadioGroup::OnClick, this, &TStav3DF::RGObjectClick);
  connect(TlFullSc, &QPushButton::clicked, this, &TStav3DF::TlFullScClick);
}

// Defined here because the header only forward-declares the Ui class, and unique_ptr needs the
// complete type to delete it.
TStav3DF::~TStav3DF() = default;

void TStav3DF::SetDeviceState(int32_t state, uint32_t value) {
  // The device only records the state; it needs no current context. A
  // display that is down gets every state from ApplyStates when it comes up.
  if (D3DDevice* device = display_.Device())
    device->SetRenderState(static_cast<D3DRENDERSTATETYPE>(state), value);
}

void TStav3DF::ChWireframeClick() {
  SetDeviceState(D3DRENDERSTATE_FILLMODE, FillModeFor(ChWireframe->isChecked()));
}

void TStav3DF::ChLightingClick() {
  SetDeviceState(D3DRENDERSTATE_LIGHTING, SwitchFor(ChLighting->isChecked()));
}

void TStav3DF::ChFlatClick() {
  SetDeviceState(D3DRENDERSTATE_SHADEMODE, ShadeModeFor(ChFlat->isChecked()));
}

void TStav3DF::ChWhiteClick() {
  // The callback may not be set yet, and calling an empty std::function throws.
  if (SetBackgroundColor)
    SetBackgroundColor(ChWhite->isChecked() ? kWhite : 0u);
}

void TStav3DF::ChColorsClick() {
  spectrum_.UseColors = ChColors->isChecked();
}

void TStav3DF::ChFPSClick() {
  if (SetShowFPS)
    SetShowFPS(ChFPS->isChecked());
}

void TStav3DF::ChAlphaClick() {
  SetDeviceState(D3DRENDERSTATE_ALPHABLENDENABLE, SwitchFor(ChAlpha->isChecked()));
}

void TStav3DF::RGObjectClick() {
  spectrum_.SelectRowPrimitiveType(RGObject->ItemIndex());
}

void TStav3DF::TlFullScClick() {
  // The button sends Alt+Enter to the key handler instead of switching the mode itself, so it does
  // nothing until that callback is set.
  if (FormKeyDown)
    FormKeyDown(kVirtualKeyReturn, Qt::AltModifier);
}

// Calling the handlers directly sends the values even when no control has changed. TlFullScClick
// is left out because it is an action, not a state, and would send the key at every surface
// initialisation. Without a device, the device states are dropped while the spectrum and callback
// settings still go out.
void TStav3DF::ApplyStates() {
  ChWireframeClick();
  ChLightingClick();
  ChFlatClick();
  ChWhiteClick();
  ChColorsClick();
  ChFPSClick();
  ChAlphaClick();
  RGObjectClick();
}

}  // namespace zorvane
