#pragma once

// A window of the display alone: the scene of the history grid drawn by the
// frame loop, with the knob and check box values in SceneControls standing in
// for the tool windows until the main window carries them. It does what the
// main window does around the display: the start-up defaults of the grid, the
// display's initialise-surface steps (viewport, renderer states, light,
// projection) and the frame timer.
//
// GUI thread only.

#include <QWidget>

#include "app/FrameLoop.h"
#include "audio/SpectrumHistory.h"
#include "platform/display/DXDraw.h"
#include "platform/display/DXTimer.h"
#include "scene/SceneControls.h"
#include "scene/gl/SceneDraw.h"

namespace zorvane {

class SceneWindow : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kClientWidth = 640, kClientHeight = 480;

  // Sets the grid's start-up state (24 x 24, empty history) and initialises
  // the display, which completes once the window is shown.
  explicit SceneWindow(QWidget* parent = nullptr);

  // The grid with the primitive choice of Controls feeding its rows.
  class SceneState : public SpectrumState {
   public:
    explicit SceneState(const SceneControls& controls) : controls_(controls) {}

   protected:
    void SelectPrimitiveType() override { SelectRowPrimitiveType(controls_.PrimitiveItem); }

   private:
    const SceneControls& controls_;
  };

  SceneControls Controls;
  SceneState State{Controls};
  TDXDraw* Display() { return display_; }
  TDXTimer& Timer() { return timer_; }
  FrameLoop& Loop() { return loop_; }

  // Sends the renderer state values of Controls to the device and the main
  // window's flags (background, colours, frame rate), as the renderer state
  // window does at every surface initialisation.
  void ApplyStates();
  bool UseFpsText = false;  // "Show FPS (&n)"
  bool UseColors = true;    // "&Colors"

 private:
  void DXDrawInitializeSurface();

  TDXDraw* display_;
  TDXTimer timer_;
  FrameLoop loop_;
};

}  // namespace zorvane
