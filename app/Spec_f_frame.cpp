// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's frame timer handler: the frame loop over the values of
// the tool windows' knobs and check boxes, and the automatic motion's angles
// written back to their knobs.

#include <QCheckBox>

#include "app/Spec_f.h"
#include "controls/KnobB.h"
#include "controls/Nahled_f.h"
#include "controls/RadioGroup.h"
#include "scene/Stav3D_f.h"

namespace zorvane {

void TSpecF::ReadControls() {
  controls_.TiltKnob = NahledF->KnUhPoh->Value();
  controls_.TurnKnob = NahledF->KnobB1->Value();
  controls_.DistanceKnob = NahledF->KnobB2->Value();
  controls_.WidthKnob = NahledF->KnSirka->Value();
  controls_.HeightKnob = NahledF->KnVyska->Value();
  controls_.Motion = NahledF->ChPohyb->isChecked();
  controls_.WhiteBackground = Stav3DF->ChWhite->isChecked();
  controls_.Transparency = Stav3DF->ChAlpha->isChecked();
  controls_.Wireframe = Stav3DF->ChWireframe->isChecked();
  controls_.Lighting = Stav3DF->ChLighting->isChecked();
  controls_.FlatShading = Stav3DF->ChFlat->isChecked();
  controls_.PrimitiveItem = Stav3DF->RGObject->ItemIndex();
}

void TSpecF::DXTimerTimer(int lagCount) {
  // The credits box runs the event loop before the tool windows exist.
  if (Stav3DF == nullptr)
    return;
  ReadControls();
  loop_.DXTimerTimer(lagCount);
  // The automatic motion turns the knobs; the knobs show where it is.
  NahledF->KnUhPoh->setValue(controls_.TiltKnob);
  NahledF->KnobB1->setValue(controls_.TurnKnob);
}

}  // namespace zorvane
