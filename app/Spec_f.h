// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The main window "Zorvane": the display the scene is drawn on, the frame
// timer, the mouse-poll timer and the popup menu, the three tool windows it
// owns (view, renderer states, detector), and, through SpectrumCapture, the
// sound capture, the sample buffer, the FFT and the surface mesh.
//
// Its members are defined over eight files: Spec_f.cpp (creation, the
// display's events, the recorder's messages, closing and destruction),
// Spec_f_frame.cpp (the frame timer's handler over the tool windows' controls),
// Spec_f_input.cpp (keys, mouse, wheel, the tool windows' menu items, full
// screen), Spec_f_menu.cpp (the sound source submenu, the sound file opened
// or dropped, the picture), Spec_f_options.cpp (the frequency axis, the
// automatic level, and the settings saved, loaded and restored),
// Spec_f_reconnect.cpp (capture brought back when a lost source returns),
// Spec_f_video.cpp (a sound file rendered to a video) and Spec_f_labels.cpp
// ("Popisky" and the pointer its readout follows).
//
// GUI thread only, except what SpectrumCapture lets the capture thread call.

#include <QMenu>
#include <QPoint>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "app/FrameLoop.h"
#include "app/KeptSettings.h"
#include "app/SoundInput.h"
#include "app/video/RenderOptions.h"
#include "app/video/VideoSaveJob.h"
#include "audio/SpectrumCapture.h"
#include "platform/Messages.h"
#include "platform/SourceListReader.h"
#include "platform/display/DXDraw.h"
#include "platform/display/DXForm.h"
#include "platform/display/DXTimer.h"
#include "platform/display/RelativeMouse.h"
#include "platform/wavein/SoundFileWaveIn.h"
#include "scene/SceneControls.h"

namespace zorvane {

class ScreenSaverInhibitor;
class TDetekF;
class TNahledF;
class TStav3DF;

class TSpecF : public TDXForm, public SpectrumCapture {
  Q_OBJECT

 public:
  static constexpr int kClientWidth = 640, kClientHeight = 480;
  static constexpr int kMinEdge = 50;           // screen pixels
  static constexpr int kViewWindowOffset = 24;  // left of and above the main window
  static constexpr int kMousePollIntervalMs = 50;
  static constexpr const char* kLightErrorText = "chyba Light";
  static constexpr const char* kCreditsCaption = "Information";

  // Creates the window hidden and runs FormCreate. `arguments` are the
  // program's command line, the program's own name first.
  explicit TSpecF(const QStringList& arguments);
  // FormDestroy: capture closed, display finalised, surface, FFT and sample
  // buffer released, then the tool windows.
  ~TSpecF() override;

  // Places the view window 24 pixels left of and above this window. Runs by
  // itself once the window is first shown, after KeepClearOfTheCorner.
  void PlaceViewWindow();

  // The key handlers, with virtual-key numbers (VirtualKeys.h). Every key
  // typed while this window is active reaches them first.
  void FormKeyDown(int key, Qt::KeyboardModifiers shift);
  void FormKeyUp(int key, Qt::KeyboardModifiers shift);
  // The mouse turning: from Timer1 while no capture runs, from DataReady
  // while one does.
  void Timer1Timer();
  void MePohledClick();
  void MeStav3DClick();
  void MeDetektorClick();
  // Fills the sound source submenu: at once with what needs no server, the
  // rest when the server's source list arrives (read off this thread).
  void MeZdrojShow();
  // Whether the submenu still waits for the server's source list.
  bool SourceListPending() const { return menuSources_.Reading(); }
  // Capture was lost with its source, the box is closed, and the window
  // watches for the source to start capture again by itself.
  bool WatchingForSource() const { return sourceWatch_.isActive(); }
  // What capture records from: the submenu checks it, the settings keep it
  // (a server's source) and "Uložit video…" renders it (a file).
  const SoundInput& ChosenInput() const { return input_; }
  // The one place the input changes: `input` from now on, the wave-input
  // layer's default input pointed at it. Capture that runs goes on as it is;
  // the next start records from `input`. The program's start sets the one
  // its command line or the saved settings chose.
  void UseInput(const SoundInput& input);
  // The sound file played (empty while a server's source is recorded).
  QString SoundFilePath() const;
  // Records the server's source `name` from now on (empty: its default
  // input): capture stops and starts again through TlStartClick.
  void ChooseSource(const std::string& name);
  // "Otevřít soubor…": asks for a sound file (AskSoundFilePath) and plays it.
  void MeOtevritClick();
  // Plays the sound file at `path` from now on, from its start: capture
  // stops and starts again on it. A file that cannot be played gives the
  // open-failure box, as any source.
  void ChooseSoundFile(const QString& path);
  // Saves the frame on the display as a PNG where AskPicturePath says (the
  // save dialog when it is empty); ".png" is added to a name without an
  // ending, and a failed save shows the system's reason.
  void MeUlozitClick();
  // "Uložit video…" (shown while the source is a sound file): renders that
  // file with the current settings at the display's size to a video where
  // AskVideoPath says, with a progress dialog that can cancel it.
  void MeUlozitVideoClick();
  // The options such a render takes from the windows now.
  RenderOptions VideoOptions() const;
  // "Ztlumit" (key T): sound files play silently, the one playing now
  // included, or are heard again; the item's check mark follows.
  void MeZtlumitClick();
  // "Logaritmická frekvenční osa" checked or not: the bands from the start
  // frequency to 20 kHz in equal ratios, or one bin each. The item's text
  // shows the range the bands cover now.
  void MeFrekvencniOsaClick(bool on);
  // "Automatická úroveň": LevelGain follows the sound, shown on the level
  // shift's track bar; moving that bar switches it off.
  void MeAutoUrovenClick(bool on);
  // "Popisky": the scales along the grid, the level legend, the peak line
  // and the readout of the cell under the pointer over the picture.
  void MePopiskyClick(bool on);
  // "Uložit nastavení": every tool window's setting, the menu's options
  // and the sound source (not a file) to SettingsPath; a failure says why.
  void MeUlozitNastaveniClick();
  // "Obnovit výchozí nastavení": the file removed, every setting back to
  // its start value, the server's default input recorded again.
  void MeObnovitNastaveniClick();
  // Where the settings are kept; KeptSettings::DefaultPath() at start.
  QString SettingsPath;
  // The sound source the settings file named, for the program's start to
  // record when its command line chose none.
  std::optional<SoundInput> SavedSoundSource;
  // The frame timer's handler: one frame over the tool windows' controls.
  void DXTimerTimer(int lagCount);

  TDXDraw* DXDraw;
  TDXTimer DXTimer;
  QTimer Timer1;
  QMenu* PMSpecF = nullptr;
  QAction* MePohled = nullptr;
  QAction* MeStav3D = nullptr;
  QAction* MeDetektor = nullptr;
  QAction* MeVychoziPohled = nullptr;
  QMenu* MeZdroj = nullptr;
  QAction* MeOtevrit = nullptr;
  QAction* MeStartStop = nullptr;
  QAction* MeUlozit = nullptr;
  QAction* MeUlozitVideo = nullptr;
  QAction* MeZtlumit = nullptr;
  QAction* MeFrekvencniOsa = nullptr;
  QAction* MeAutoUroven = nullptr;
  QAction* MePopisky = nullptr;
  QAction* MeUlozitNastaveni = nullptr;
  QAction* MeObnovitNastaveni = nullptr;
  // The render "Uložit video…" runs, while it runs.
  QPointer<VideoSaveJob> VideoSave;
  // Whether sound files are heard, shared with every file source made for
  // this window ("Ztlumit" and --mute set it).
  const std::shared_ptr<SoundFileOutput> FileOutput = std::make_shared<SoundFileOutput>();
  TNahledF* NahledF = nullptr;
  TStav3DF* Stav3DF = nullptr;
  TDetekF* DetekF = nullptr;
  QPoint SavedCursorPos;
  FrameLoop& Loop() { return loop_; }
  // The surface mesh over the grid, drawn and read by the frame loop.
  const SpectrumSurface& Surface() const { return surface_; }
  void FillSurface() override { surface_.FillSurface(*this); }
  // The knob and check box values the last frame read.
  const SceneControls& Controls() const { return controls_; }
  // Where the mouse turning reads the mouse from; replaceable for tests.
  std::function<MouseReading()> ReadMouse;
  // Asks where to save a picture, starting at `suggested`; empty: cancelled.
  // Empty: the save dialog; replaceable for tests.
  std::function<QString(const QString& suggested)> AskPicturePath;
  // Asks which sound file to open, starting in `folder`; empty: cancelled.
  // A file dialog; replaceable for tests.
  std::function<QString(const QString& folder)> AskSoundFilePath;
  // Asks where to save a video, starting at `suggested`; empty: cancelled.
  // A file dialog; replaceable for tests.
  std::function<QString(const QString& suggested)> AskVideoPath;

 signals:
  // The window has closed: the program ends.
  void closed();

 protected:
  // SpectrumCapture's hooks.
  HWND WindowHandle() const override;
  void SetMousePollTimer(bool enabled) override;
  void UncheckFreezeBox() override;
  void ShowErrorBox(const std::string& caption, const std::string& text,
                    const std::string& reason) override;
  void ShowSourceLostBox(const std::string& caption, const std::string& text,
                         const std::string& reason) override;
  void CaptureNotBackYet() override;
  void PollMouse() override { Timer1Timer(); }
  bool FramesDrawn() const override { return DXDraw->Exposed(); }
  void SelectPrimitiveType() override;
  void LevelGainFollowed() override;
  void BuildSurface() override { surface_.Build(*this); }

  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void changeEvent(QEvent* event) override;
  // A file dropped on the window is played.
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void FormCreate(const QStringList& arguments);
  void FormClose();
  void FormDestroy();
  void DXDrawInitialize();
  void DXDrawInitializeSurface();
  // A resize after the initialisation: viewport and projection only.
  void DXDrawResizeSurface();
  void DXDrawFinalize();
  void DXDrawMouseDown(QMouseEvent* event);
  void DXDrawMouseUp(QMouseEvent* event);
  void CreatePopupMenu();
  // Once, when the window is first exposed (the window system has chosen its
  // position by then): each coordinate raised to at least kMinEdge, then the
  // view window placed beside it.
  void KeepClearOfTheCorner();
  void EnterFullScreen();
  void LeaveFullScreen();
  // Memory freed with the old surface goes back to the system once the new
  // one is in use.
  void TrimAfterSwitch();
  static constexpr int kTrimAfterSwitchMs = 500;
  void PauseRecorder();
  // Capture stops (if it runs) and starts again on the source now set.
  void RestartCapture();
  void ReadControls();
  // The submenu's entries; `list` null while the server's list is awaited.
  void FillSourceMenu(const SoundSources* list);
  // Spec_f_reconnect.cpp: watching for a lost source to come back.
  bool MayWatchForSource() const;
  void StartSourceWatch();
  void StopSourceWatch();
  void SourceWatchTick();
  void SourceWatchAnswered(const SoundSources& list);
  // Spec_f_options.cpp: the options' menu items, and the settings list
  // made once the tool windows exist, then the saved file applied.
  void CreateOptionItems();
  void KeepSettings();
  void UpdateFrequencyAxisItem();
  // Spec_f_labels.cpp: the pointer over the picture to the frame loop.
  void FollowPointer();
  KeptSettings settings_;
  // The save dialog over this window; empty when cancelled.
  QString AskPicturePathInDialog(const QString& suggested);

  MessageWindow messages_;
  SceneControls controls_;
  SpectrumSurface surface_;
  FrameLoop loop_;
  RelativeMouse mouse_{this};
  std::unique_ptr<ScreenSaverInhibitor> screenSaver_;
  bool cursorHidden_ = false;
  bool placed_ = false;
  SourceListReader menuSources_;
  // Every kSourceWatchIntervalMs while watching, the server's list is read
  // again (each reading bounded by kSourceWatchTimeout).
  static constexpr int kSourceWatchIntervalMs = 250;
  static constexpr std::chrono::milliseconds kSourceWatchTimeout{1000};
  QTimer sourceWatch_;
  SourceListReader watchSources_;
  // Set by UseInput only: the input in use, and the server's source last in
  // use, which the settings keep while a file plays.
  SoundInput input_;
  SoundInput serverInput_;
};

}  // namespace zorvane
