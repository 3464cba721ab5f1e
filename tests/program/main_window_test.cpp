// SPDX-License-Identifier: GPL-3.0-or-later
// The whole main window in-process on a virtual X server, over the scripted
// sound source: its start-up state, the key table through the tool windows'
// controls, the wheel, the mouse turning, the popup menu, full screen and
// back, recorder errors, a missing input device and the credits switch; the
// start/stop item, the picture saved from the menu, the sound source
// submenu against a private PulseAudio daemon, and sound files opened from
// the menu or dragged from another program's window and dropped, played to
// their end. The wheel and the drop come through the X server as a user's do.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QActionGroup>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMimeData>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <numbers>
#include <string>

#include "app/Spec_f.h"
#include "app/VirtualKeys.h"
#include "audio/Detek_f.h"
#include "audio/FrequencyAxis.h"
#include "controls/KnobB.h"
#include "controls/Nahled_f.h"
#include "controls/RadioGroup.h"
#include "controls/TrackBarW.h"
#include "platform/MessageBoxes.h"
#include "platform/wavein/PulseSources.h"
#include "platform/wavein/ScriptedWaveIn.h"
#include "platform/wavein/SoundFileWaveIn.h"
#include "scene/Stav3D_f.h"
#include "scene/reading/SceneView.h"
#include "tests/capture/PulseDaemon.h"
#include "tests/gui/WindowSystemWheel.h"
#include "tests/program/DragSource.h"
#include "tests/support/BoxCatcher.h"
#include "tests/support/FileOpens.h"
#include "tests/support/MapWindow.h"
#include "tests/support/MessageLog.h"
#include "tests/support/RedPixels.h"
#include "tests/support/SoundFiles.h"
#include "tests/support/VideoFile.h"

namespace zorvane {
namespace {

using test::RedPixels;
using test::RunFor;
using test::RunUntil;
using Op = WaveInScript::Op;

uint32_t RenderState(TSpecF& w, D3DRENDERSTATETYPE state) {
  uint32_t value = 0xDEADu;
  EXPECT_EQ(w.DXDraw->Device()->GetRenderState(state, &value), D3D_OK);
  return value;
}

// Lets the event loop run for `ms`, so the window answers a drag under way.
void Pause(int ms) {
  test::RunFor(std::chrono::milliseconds(ms));
}

// Where the drag source's window goes: beside the main window, clear of it.
QPoint SourcePlace(const QWidget& w) {
  const QRect frame = w.frameGeometry();
  const QRect screen = w.screen()->geometry();
  const int right = frame.right() + 20;
  if (right + test::DragSource::kWidth < screen.right())
    return {right, frame.top()};
  return {frame.left(), frame.bottom() + 20};
}
QPoint SourceMiddle(QPoint place) {
  return place + QPoint(test::DragSource::kWidth / 2, test::DragSource::kHeight / 2);
}

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetWaveInSource(script->Factory());
    // No settings a user saved: the start state.
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
  }
  void TearDown() override {
    window.reset();
    SetWaveInSource(nullptr);
  }

  void Open(const QStringList& arguments = {QStringLiteral("zorvane")}) {
    window = std::make_unique<TSpecF>(arguments);
    window->DXTimer.SetEnabled(false);  // frames on demand
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    ASSERT_TRUE(RunUntil([&] { return window->DXDraw->CanDraw(); }));
  }

  void Release(int qtKey, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyRelease(window->windowHandle(), static_cast<Qt::Key>(qtKey), mods);
  }
  void Press(int qtKey, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyPress(window->windowHandle(), static_cast<Qt::Key>(qtKey), mods);
  }
  void Frame() { window->Loop().DXTimerTimer(1); }

  QTemporaryDir config;
  std::shared_ptr<WaveInScript> script = std::make_shared<WaveInScript>();
  test::BoxCatcher boxes;
  std::unique_ptr<TSpecF> window;
};

TEST_F(MainWindowTest, StartsAt640x480WithItsStartSettingsInTheWindowsAndTheDevice) {
  Open();
  TSpecF& w = *window;
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Zorvane"));
  EXPECT_EQ(w.size(), QSize(640, 480));
  EXPECT_EQ(w.minimumSize(), w.maximumSize()) << "fixed border";
  EXPECT_FALSE(w.windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(w.windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_GE(w.x(), 50);
  EXPECT_GE(w.y(), 50);

  for (QWidget* tool : {static_cast<QWidget*>(w.NahledF), static_cast<QWidget*>(w.Stav3DF),
                        static_cast<QWidget*>(w.DetekF)}) {
    EXPECT_FALSE(tool->isVisible());
    EXPECT_EQ(tool->parentWidget(), &w);
    EXPECT_TRUE(tool->windowFlags() & Qt::Tool);
  }
  EXPECT_EQ(w.Loop().BackgroundColor, 0u);
  EXPECT_FALSE(w.Loop().ShowFPS);
  EXPECT_TRUE(w.ShowBanner);
  EXPECT_TRUE(w.UseColors);
  EXPECT_TRUE(w.ShowColumns);
  EXPECT_FALSE(w.ShowSurface);
  EXPECT_EQ(w.GridBands, 24);
  EXPECT_EQ(w.GridRows, 24);
  EXPECT_FLOAT_EQ(w.DistanceOffset, 11.52f);
  EXPECT_EQ(w.SampleBufferBytes, 8192);
  EXPECT_FLOAT_EQ(window->LevelGain, 1.0f);
  EXPECT_FLOAT_EQ(window->HeightScale, 1.0f);
  EXPECT_EQ(window->StartBin, 2);
  EXPECT_FLOAT_EQ(w.Loop().Motion.TiltSign, 1.0f);
  EXPECT_FLOAT_EQ(w.Loop().Motion.TurnSign, 1.0f);
  EXPECT_NE(w.Recorder, nullptr) << "capture starts with the display";
  EXPECT_FALSE(w.Timer1.isActive());
  EXPECT_EQ(w.Timer1.interval(), 50);
  EXPECT_EQ(w.DXTimer.Interval(), 1);

  // The renderer state window's start values reached the device.
  EXPECT_EQ(RenderState(w, D3DRENDERSTATE_FILLMODE), uint32_t{D3DFILL_SOLID});
  EXPECT_EQ(RenderState(w, D3DRENDERSTATE_LIGHTING), 1u);
  EXPECT_EQ(RenderState(w, D3DRENDERSTATE_SHADEMODE), uint32_t{D3DSHADE_GOURAUD});
  EXPECT_EQ(RenderState(w, D3DRENDERSTATE_ALPHABLENDENABLE), 0u);
  EXPECT_EQ(window->RowPrimitiveTypes[0], D3DPT_TRIANGLESTRIP);

  ASSERT_EQ(w.DXDraw->PopupMenu(), w.PMSpecF);
  QStringList items;
  for (QAction* a : w.PMSpecF->actions())
    items << a->text();
  EXPECT_EQ(items,
            (QStringList{
                QStringLiteral("Pohled"), QStringLiteral("Stav 3D vykreslovače"),
                QStringLiteral("Detektor"), QStringLiteral("Výchozí pohled\tHome"), QString(),
                QStringLiteral("Zdroj zvuku"), QStringLiteral("Otevřít soubor…"),
                QStringLiteral("Spustit / zastavit záznam"), QStringLiteral("Uložit obrázek…"),
                QStringLiteral("Uložit video…"), QStringLiteral("Ztlumit\tT"), QString(),
                QStringLiteral("Logaritmická frekvenční osa (%1 – %2)\tO")
                    .arg(QString::fromStdString(FrequencyText(
                             2 * kBinWidthHz, QLocale().decimalPoint().toStdString())),
                         QString::fromStdString(FrequencyText(
                             25 * kBinWidthHz, QLocale().decimalPoint().toStdString()))),
                QStringLiteral("Automatická úroveň\tU"), QStringLiteral("Popisky\tI"), QString(),
                QStringLiteral("Uložit nastavení"), QStringLiteral("Obnovit výchozí nastavení")}));
  // The options we add are off at start.
  EXPECT_FALSE(w.MeFrekvencniOsa->isChecked());
  EXPECT_FALSE(w.MeAutoUroven->isChecked());
  EXPECT_FALSE(w.LogFrequency);
  EXPECT_FALSE(w.AutoLevel);
  EXPECT_TRUE(w.PMSpecF->actions()[4]->isSeparator());
  EXPECT_EQ(w.PMSpecF->actions()[5]->menu(), w.MeZdroj);
  EXPECT_TRUE(boxes.boxes.empty());
}

// No window manager here: the window system leaves the window at 0, 0, and
// the first exposure raises it to 50, 50 and places the view window beside
// it (the placement under a window manager: placement_test).
TEST_F(MainWindowTest, ShownItKeepsClearOfTheCornerAndPlacesTheViewWindow) {
  Open();
  EXPECT_EQ(window->pos(), QPoint(50, 50));
  EXPECT_EQ(window->NahledF->pos(), QPoint(26, 26));
}

TEST_F(MainWindowTest, ViewWindowSits24PixelsLeftOfAndAboveTheMainWindow) {
  Open();
  window->move(100, 140);
  window->PlaceViewWindow();
  EXPECT_EQ(window->NahledF->pos(), QPoint(76, 116));
}

// Each released letter toggles its check box, whose handler makes the change.
TEST_F(MainWindowTest, LetterReleasesToggleTheirControls) {
  Open();
  TSpecF& w = *window;
  struct Case {
    int key;
    QCheckBox* box;
    std::function<bool()> setting;  // the setting the box's handler writes
  };
  const std::vector<Case> cases = {
      {Qt::Key_A, w.Stav3DF->ChAlpha,
       [&] { return RenderState(w, D3DRENDERSTATE_ALPHABLENDENABLE) == 1u; }},
      {Qt::Key_C, w.Stav3DF->ChColors, [&] { return w.UseColors; }},
      {Qt::Key_F, w.Stav3DF->ChWireframe,
       [&] { return RenderState(w, D3DRENDERSTATE_FILLMODE) == D3DFILL_WIREFRAME; }},
      {Qt::Key_L, w.Stav3DF->ChLighting,
       [&] { return RenderState(w, D3DRENDERSTATE_LIGHTING) == 1u; }},
      {Qt::Key_M, w.NahledF->ChPohyb, [&] { return w.DXTimer.Interval() == 16; }},
      {Qt::Key_N, w.Stav3DF->ChFPS, [&] { return w.Loop().ShowFPS; }},
      {Qt::Key_P, w.NahledF->ChPlocha, [&] { return w.ShowSurface; }},
      {Qt::Key_S, w.NahledF->ChSloupce, [&] { return w.ShowColumns; }},
      {Qt::Key_W, w.Stav3DF->ChWhite, [&] { return w.Loop().BackgroundColor == 0xFFFFFFu; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QTest::toString(QKeySequence(c.key)));
    const bool before = c.box->isChecked();
    EXPECT_EQ(c.setting(), before);
    Press(c.key);
    EXPECT_EQ(c.box->isChecked(), before) << "a press does nothing";
    Release(c.key);
    EXPECT_EQ(c.box->isChecked(), !before);
    EXPECT_EQ(c.setting(), !before);
    Release(c.key, Qt::ShiftModifier);  // whatever the modifiers
    EXPECT_EQ(c.box->isChecked(), before);
    EXPECT_EQ(c.setting(), before);
  }
  EXPECT_FALSE(w.NahledF->isVisible()) << "works with the tool windows hidden";
}

// "Ztlumit" and its key T: sound files play silently, the one playing now
// included, and are heard again.
TEST_F(MainWindowTest, ZtlumitAndTMuteSoundFiles) {
  Open();
  TSpecF& w = *window;
  ASSERT_TRUE(w.MeZtlumit->isCheckable());
  EXPECT_FALSE(w.MeZtlumit->isChecked());
  EXPECT_FALSE(w.FileOutput->Muted());
  w.MeZtlumit->trigger();
  EXPECT_TRUE(w.MeZtlumit->isChecked());
  EXPECT_TRUE(w.FileOutput->Muted());
  Press(Qt::Key_T);
  EXPECT_TRUE(w.FileOutput->Muted()) << "a press does nothing";
  Release(Qt::Key_T);
  EXPECT_FALSE(w.MeZtlumit->isChecked());
  EXPECT_FALSE(w.FileOutput->Muted());
  Release(Qt::Key_T, Qt::ShiftModifier);
  EXPECT_TRUE(w.MeZtlumit->isChecked());
  EXPECT_TRUE(w.FileOutput->Muted());
}

TEST_F(MainWindowTest, ZTogglesFreezeOnEveryPressIncludingRepeats) {
  Open();
  QCheckBox* freeze = window->NahledF->ChZmrazit;
  Press(Qt::Key_Z);
  EXPECT_TRUE(freeze->isChecked());
  EXPECT_TRUE(window->Frozen);
  Release(Qt::Key_Z);
  EXPECT_TRUE(freeze->isChecked()) << "the release does nothing";
  // A held key: its presses repeat, its release comes once.
  QWindow* handle = window->windowHandle();
  QWindowSystemInterface::handleKeyEvent(handle, QEvent::KeyPress, Qt::Key_Z, Qt::NoModifier,
                                         QStringLiteral("z"), true);
  QWindowSystemInterface::flushWindowSystemEvents();
  EXPECT_FALSE(window->Frozen);
  QWindowSystemInterface::handleKeyEvent(handle, QEvent::KeyRelease, Qt::Key_P, Qt::NoModifier,
                                         QStringLiteral("p"), true);
  QWindowSystemInterface::flushWindowSystemEvents();
  EXPECT_FALSE(window->NahledF->ChPlocha->isChecked()) << "a repeated release is not a release";
}

TEST_F(MainWindowTest, ArrowsAndKeypadStepTheRadioGroupsWithinTheirEnds) {
  Open();
  TSpecF& w = *window;
  Release(Qt::Key_Up);
  EXPECT_EQ(w.Stav3DF->RGObject->ItemIndex(), 1);
  EXPECT_EQ(window->RowPrimitiveTypes[0], D3DPT_LINESTRIP);
  Release(Qt::Key_Up);
  Release(Qt::Key_Up);
  EXPECT_EQ(w.Stav3DF->RGObject->ItemIndex(), 0) << "stays on point";
  EXPECT_EQ(window->RowPrimitiveTypes[0], D3DPT_POINTLIST);
  Release(Qt::Key_Down);
  EXPECT_EQ(w.Stav3DF->RGObject->ItemIndex(), 1);

  Release(Qt::Key_Minus, Qt::KeypadModifier);
  EXPECT_EQ(w.NahledF->RGRastr->ItemIndex(), 0);
  EXPECT_EQ(w.GridBands, 16);
  EXPECT_EQ(w.GridRows, 16);
  Release(Qt::Key_Minus);  // the main keyboard's minus is not the keypad's
  EXPECT_EQ(w.NahledF->RGRastr->ItemIndex(), 0);
  for (int i = 0; i < 3; ++i)
    Release(Qt::Key_Plus, Qt::KeypadModifier);
  EXPECT_EQ(w.GridBands, 64);
  EXPECT_FLOAT_EQ(w.DistanceOffset, 49.152f);
  // At "64 x 64" keypad + changes nothing: no new grid clears the history.
  window->SpectrumHistory[0] = 5;
  Release(Qt::Key_Plus, Qt::KeypadModifier);
  EXPECT_EQ(w.NahledF->RGRastr->ItemIndex(), 3);
  EXPECT_EQ(window->SpectrumHistory[0], 5);
}

TEST_F(MainWindowTest, WheelOverTheMainWindowMovesTheDistanceKnob) {
  Open();
  TKnobB* distance = window->NahledF->KnobB2;
  ASSERT_EQ(distance->Value(), 100);
  WheelOver(window->DXDraw, 120);
  EXPECT_EQ(distance->Value(), 112);
  WheelOver(window->DXDraw, -120);
  EXPECT_EQ(distance->Value(), 100);
  WheelOver(window->DXDraw, 25);  // 2.5 rounds to the even 2
  EXPECT_EQ(distance->Value(), 102);
  distance->setValue(300);
  WheelOver(window->DXDraw, 120);
  EXPECT_EQ(distance->Value(), 300);
}

// The real wheel over the scene (the X server's buttons 4 and 5 through
// XTEST, 120 a notch): it reaches the main window's wheel handler, through
// the picture's own window.
TEST_F(MainWindowTest, TheWheelOverTheSceneThroughTheXServerMovesTheDistanceKnob) {
  Open();
  TKnobB* distance = window->NahledF->KnobB2;
  ASSERT_EQ(distance->Value(), 100);
  const QPoint scene = window->DXDraw->mapToGlobal(window->DXDraw->rect().center());
  ASSERT_TRUE(test::Xdotool(
      {QStringLiteral("mousemove"), QString::number(scene.x()), QString::number(scene.y())}));
  auto notch = [&](const char* button) {
    ASSERT_TRUE(test::Xdotool({QStringLiteral("click"), QLatin1String(button)}));
  };
  notch("4");  // away from the user
  EXPECT_TRUE(RunUntil([&] { return distance->Value() == 112; })) << distance->Value();
  notch("5");
  notch("5");
  EXPECT_TRUE(RunUntil([&] { return distance->Value() == 88; })) << distance->Value();
  distance->setValue(300);
  notch("4");  // at the end of the range
  notch("5");
  EXPECT_TRUE(RunUntil([&] { return distance->Value() == 288; })) << distance->Value();
}

// A key typed and the right button clicked with the pointer over the scene,
// through the X server: the key table toggles its control, the popup menu
// opens at the pointer.
TEST_F(MainWindowTest, KeysAndTheRightClickOverTheSceneThroughTheXServer) {
  Open();
  TSpecF& w = *window;
  const QPoint scene = w.DXDraw->mapToGlobal(w.DXDraw->rect().center());
  ASSERT_TRUE(test::Xdotool(
      {QStringLiteral("mousemove"), QString::number(scene.x()), QString::number(scene.y())}));
  const bool before = w.Stav3DF->ChFPS->isChecked();
  ASSERT_TRUE(test::Xdotool({QStringLiteral("key"), QStringLiteral("n")}));
  EXPECT_TRUE(RunUntil([&] { return w.Stav3DF->ChFPS->isChecked() != before; }));
  ASSERT_TRUE(test::Xdotool({QStringLiteral("click"), QStringLiteral("3")}));
  ASSERT_TRUE(RunUntil([&] { return w.PMSpecF->isVisible(); }));
  EXPECT_LE((w.PMSpecF->geometry().topLeft() - scene).manhattanLength(), 4);
  w.PMSpecF->close();
}

TEST_F(MainWindowTest, DraggingTurnsTheSceneUnlessTheMotionDrivesIt) {
  Open();
  TSpecF& w = *window;
  MouseReading reading{10, 0, true};
  w.ReadMouse = [&] { return reading; };
  TKnobB* turn = w.NahledF->KnobB1;
  TKnobB* tilt = w.NahledF->KnUhPoh;
  const int turn0 = turn->Value(), tilt0 = tilt->Value();
  w.Timer1Timer();
  EXPECT_EQ(turn->Value(), turn0 + 20);
  reading = {0, 10, true};
  w.Timer1Timer();
  EXPECT_EQ(tilt->Value(), tilt0 + 50);
  reading = {50, 50, false};
  w.Timer1Timer();
  EXPECT_EQ(turn->Value(), turn0 + 20) << "no button, no turning";

  reading = {1000, 1000, true};
  w.Timer1Timer();
  EXPECT_EQ(turn->Value(), 200);
  EXPECT_EQ(tilt->Value(), 970);

  turn->setValue(0);
  w.NahledF->ChPohyb->setChecked(true);
  reading = {10, 0, true};
  w.Timer1Timer();
  EXPECT_EQ(turn->Value(), 0) << "the automatic motion drives the angles";
  w.NahledF->ChZmrazit->setChecked(true);
  w.Timer1Timer();
  EXPECT_EQ(turn->Value(), 20) << "frozen, the mouse turns again";
}

// The mouse the turning reads: pixels moved since the previous poll, only
// while the main window is the active window.
TEST_F(MainWindowTest, MouseMovementCountsOnlyWhileTheMainWindowIsActive) {
  Open();
  TSpecF& w = *window;
  w.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  const QPoint start = w.mapToGlobal(QPoint(320, 240));
  QCursor::setPos(start);
  w.ReadMouse();  // counts from here
  QCursor::setPos(start + QPoint(10, -4));
  MouseReading r = w.ReadMouse();
  EXPECT_EQ(r.dx, 10);
  EXPECT_EQ(r.dy, -4);
  r = w.ReadMouse();
  EXPECT_EQ(r.dx, 0) << "nothing moved since";
  EXPECT_FALSE(r.firstButton);

  QWidget other;
  other.setGeometry(700, 600, 100, 100);
  other.show();
  other.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  QCursor::setPos(start + QPoint(30, 30));
  r = w.ReadMouse();
  EXPECT_EQ(r.dx, 0);
  EXPECT_EQ(r.dy, 0);
  // Back in the main window, the moves made elsewhere do not turn up.
  w.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  EXPECT_EQ(w.ReadMouse().dx, 0);
}

TEST_F(MainWindowTest, LeftButtonOnTheDisplayHidesTheCursorAndPutsItBack) {
  Open();
  TSpecF& w = *window;
  QTest::mousePress(w.DXDraw, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
  ASSERT_NE(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::BlankCursor);
  const QPoint saved = w.SavedCursorPos;
  QCursor::setPos(saved + QPoint(40, 30));
  QTest::mouseRelease(w.DXDraw, Qt::LeftButton, Qt::NoModifier, QPoint(140, 130));
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QCursor::pos(), saved);
  // The right button neither hides nor moves it.
  QTest::mousePress(w.DXDraw, Qt::RightButton, Qt::NoModifier, QPoint(10, 10));
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  QTest::mouseRelease(w.DXDraw, Qt::RightButton, Qt::NoModifier, QPoint(10, 10));
  if (QWidget* popup = QApplication::activePopupWidget())
    popup->close();
}

TEST_F(MainWindowTest, MenuItemsShowTheirToolWindows) {
  Open();
  TSpecF& w = *window;
  const std::vector<std::pair<QAction*, QWidget*>> items = {
      {w.MePohled, w.NahledF}, {w.MeStav3D, w.Stav3DF}, {w.MeDetektor, w.DetekF}};
  for (const auto& [item, tool] : items) {
    item->trigger();
    EXPECT_TRUE(tool->isVisible()) << item->text().toStdString();
    tool->close();
    EXPECT_FALSE(tool->isVisible());
    item->trigger();
    EXPECT_TRUE(tool->isVisible()) << "closing only hid it";
    // Transient for the main window: above it, not above other programs.
    ASSERT_NE(tool->windowHandle(), nullptr);
    EXPECT_EQ(tool->windowHandle()->transientParent(), w.windowHandle());
    EXPECT_FALSE(tool->windowHandle()->flags() & Qt::WindowStaysOnTopHint);
  }
  EXPECT_EQ(w.NahledF->windowTitle(), QStringLiteral("Pohled"));
  EXPECT_EQ(w.Stav3DF->windowTitle(), QStringLiteral("Stav 3D vykreslovače"));
  EXPECT_EQ(w.DetekF->windowTitle(), QStringLiteral("Detektor"));
}

// Home, and "Výchozí pohled" in the menu right after the tool windows' items,
// turn every knob of the view window back to its start value through the
// knob, so the change reaches the scene as a turn by hand does.
TEST_F(MainWindowTest, HomeAndTheMenuItemBringTheStartViewBack) {
  Open();
  TSpecF& w = *window;
  const QList<QAction*> items = w.PMSpecF->actions();
  ASSERT_GT(items.indexOf(w.MeDetektor), -1);
  EXPECT_EQ(items.indexOf(w.MeVychoziPohled), items.indexOf(w.MeDetektor) + 1);
  EXPECT_EQ(w.MeVychoziPohled->text(), QStringLiteral("Výchozí pohled\tHome"));
  struct Knob {
    TKnobB* knob;
    int32_t start, turned;
  };
  const std::vector<Knob> knobs = {{w.NahledF->KnUhPoh, 300, 900},
                                   {w.NahledF->KnobB1, -100, 150},
                                   {w.NahledF->KnobB2, 100, 250},
                                   {w.NahledF->KnSirka, 500, 40},
                                   {w.NahledF->KnVyska, 200, 800}};
  int changes = 0;
  for (const Knob& k : knobs)
    QObject::connect(k.knob, &TKnobX::OnChange, w.NahledF, [&changes] { ++changes; });
  const std::vector<std::pair<const char*, std::function<void()>>> ways = {
      {"Home", [&] { Press(Qt::Key_Home); }},
      {"keypad Home", [&] { Press(Qt::Key_Home, Qt::KeypadModifier); }},
      {"menu", [&] { w.MeVychoziPohled->trigger(); }}};
  for (const auto& [name, way] : ways) {
    SCOPED_TRACE(name);
    for (const Knob& k : knobs)
      k.knob->setValue(k.turned);
    w.DXTimerTimer(1);  // the frame reads the knobs
    EXPECT_FLOAT_EQ(window->HeightScale, 4.0f);
    changes = 0;
    way();
    for (const Knob& k : knobs)
      EXPECT_EQ(k.knob->Value(), k.start) << k.knob->objectName().toStdString();
    EXPECT_EQ(changes, static_cast<int>(knobs.size()));
    w.DXTimerTimer(1);  // the frame reads the knobs
    EXPECT_FLOAT_EQ(window->HeightScale, 1.0f);
    Release(Qt::Key_Home);
  }
  // At the start view already, the key changes nothing.
  changes = 0;
  Press(Qt::Key_Home);
  EXPECT_EQ(changes, 0);
}

TEST_F(MainWindowTest, FullScreenAndBackKeepTheRecorderAndThePlacement) {
  Open();
  TSpecF& w = *window;
  w.move(120, 90);
  ASSERT_TRUE(RunUntil([&] { return w.pos() == QPoint(120, 90); }));
  const QRect placement = w.geometry();
  TWaveRec* recorder = w.Recorder;
  ASSERT_NE(recorder, nullptr);

  Press(Qt::Key_Return);  // Enter without Alt does nothing
  EXPECT_FALSE(w.DXDraw->FullScreen());

  Press(Qt::Key_Return, Qt::AltModifier);
  EXPECT_TRUE(w.DXDraw->FullScreen());
  ASSERT_TRUE(RunUntil([&] { return w.isFullScreen() && w.DXDraw->CanDraw(); }));
  EXPECT_EQ(w.DXDraw->PopupMenu(), nullptr) << "no menu in full screen";
  EXPECT_EQ(w.DXDraw->cursor().shape(), Qt::BlankCursor);
  EXPECT_EQ(w.Recorder, recorder);
  EXPECT_TRUE(recorder->IsPaused());
  ASSERT_TRUE(RunUntil([&] { return w.DXDraw->SurfaceWidth() == 1024; }));
  Frame();
  EXPECT_FALSE(recorder->IsPaused()) << "the next frame resumes it";

  Press(Qt::Key_Escape);  // in full screen: back to the window only
  EXPECT_FALSE(w.DXDraw->FullScreen());
  ASSERT_TRUE(RunUntil([&] { return !w.isFullScreen() && w.DXDraw->CanDraw(); }));
  ASSERT_TRUE(RunUntil([&] { return w.geometry() == placement; }))
      << "at " << w.geometry().x() << "," << w.geometry().y();
  EXPECT_EQ(w.DXDraw->PopupMenu(), w.PMSpecF);
  EXPECT_EQ(w.DXDraw->cursor().shape(), Qt::CrossCursor);
  EXPECT_EQ(w.Recorder, recorder);
  EXPECT_TRUE(w.isVisible());

  // The renderer state window's button does what Alt+Enter does.
  w.Stav3DF->TlFullSc->click();
  EXPECT_TRUE(w.DXDraw->FullScreen());
  w.Stav3DF->TlFullSc->click();
  EXPECT_FALSE(w.DXDraw->FullScreen());
  EXPECT_EQ(w.Recorder, recorder);
}

TEST_F(MainWindowTest, EscapeInAWindowClosesItAndStopsCapture) {
  Open();
  bool closed = false;
  QObject::connect(window.get(), &TSpecF::closed, [&] { closed = true; });
  Press(Qt::Key_Escape);
  EXPECT_TRUE(closed);
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(window->Recorder, nullptr);
  EXPECT_FALSE(script->IsOpen());
}

TEST_F(MainWindowTest, RecorderErrorShowsItsBoxAndCaptureReturnsWithTheDisplay) {
  Open();
  TSpecF& w = *window;
  ASSERT_NE(w.Recorder, nullptr);
  // The device opens in the background; a failure scripted before it is
  // open would go nowhere.
  ASSERT_TRUE(RunUntil([&] { return script->IsOpen(); }));
  script->Fail(MMSYSERR_NODRIVER);
  ASSERT_TRUE(RunUntil([&] { return !boxes.boxes.empty(); }));
  EXPECT_EQ(boxes.boxes[0].caption, QStringLiteral("Error"));
  EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("Error-RecordObject: 20"));
  EXPECT_EQ(
      boxes.boxes[0].informative,
      QStringLiteral("Zdroj zvuku není dostupný: zvukový server skončil nebo nahrávání ukončil."));
  EXPECT_EQ(boxes.boxes[0].icon, QMessageBox::Critical);
  EXPECT_EQ(boxes.boxes[0].parent, &w) << "the main window's dialog";
  EXPECT_EQ(w.Recorder, nullptr);
  EXPECT_TRUE(w.Timer1.isActive());

  // The next display re-initialisation starts capture again.
  w.FormKeyDown(kVkReturn, Qt::AltModifier);
  w.FormKeyDown(kVkReturn, Qt::AltModifier);
  ASSERT_TRUE(RunUntil([&] { return w.DXDraw->CanDraw(); }));
  EXPECT_NE(w.Recorder, nullptr);
  EXPECT_TRUE(RunUntil([&] { return script->IsOpen(); })) << "opened in the background";
  EXPECT_FALSE(w.Timer1.isActive());
}

// Capture lost with its source, the box closed: the window watches the
// server's list and starts again by itself. An open refused meanwhile (the
// server lists the source before it lets a stream record from it) is retried
// with no second box; a later loss is a new one with its box, and a start
// the user asks for still shows the open-failure box.
TEST_F(MainWindowTest, CaptureComingBackRetriesRefusedOpensWithoutASecondBox) {
  test::PulseDaemon daemon;  // the list the window watches
  ASSERT_TRUE(daemon.Ready()) << daemon.Log();
  Open();
  TSpecF& w = *window;
  ASSERT_TRUE(RunUntil([&] { return script->IsOpen(); }));
  // Opens 2 to 4 refused, 5 records.
  script->Refuse(Op::Open, 2, 3);
  script->Fail(MMSYSERR_NODRIVER);
  ASSERT_TRUE(RunUntil([&] { return script->Calls(Op::Open) == 5 && script->IsOpen(); },
                       std::chrono::seconds(10)));
  EXPECT_TRUE(RunUntil([&] {
    script->WriteConstant(1000, 4096);
    return w.Recorder && w.Recorder->BytesTotal.load() > 0;
  }));
  EXPECT_FALSE(w.WatchingForSource());
  EXPECT_FALSE(w.Timer1.isActive());
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("Error-RecordObject: 20"));

  // Lost again: a new loss, boxed, and back again.
  script->Fail(MMSYSERR_NODRIVER);
  ASSERT_TRUE(RunUntil([&] { return script->Calls(Op::Open) == 6 && script->IsOpen(); },
                       std::chrono::seconds(10)));
  ASSERT_EQ(boxes.boxes.size(), 2u);
  EXPECT_EQ(boxes.boxes[1].text, QStringLiteral("Error-RecordObject: 20"));

  // The user's own start, refused: its box, also while the window watches.
  w.MeStartStop->trigger();
  ASSERT_EQ(w.Recorder, nullptr);
  script->Refuse(Op::Open, 7);
  w.MeStartStop->trigger();
  ASSERT_TRUE(RunUntil([&] { return boxes.boxes.size() == 3; }));
  EXPECT_EQ(boxes.boxes[2].text, QStringLiteral("Nelze otevřít vstupní zařízení"));
  EXPECT_EQ(w.Recorder, nullptr);
  EXPECT_TRUE(w.Timer1.isActive());
}

TEST_F(MainWindowTest, FramesGoOnWhileABoxIsOpen) {
  Open();
  TSpecF& w = *window;
  int frames = 0;
  QObject::connect(w.DXDraw, &TDXDraw::presented, [&] { ++frames; });
  int framesAtOpen = -1;
  boxes.whileOpen = [&] {
    if (framesAtOpen < 0)
      framesAtOpen = frames;
    return frames >= framesAtOpen + 5;  // answered once five frames came
  };
  w.DXTimer.SetEnabled(true);
  w.RecorderError(7);
  ASSERT_TRUE(RunUntil([&] { return !boxes.boxes.empty(); }));
  EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("Error-RecordObject: 7"));
  EXPECT_GE(frames, framesAtOpen + 5);
}

TEST_F(MainWindowTest, NoInputDeviceShowsItsBoxAndTheWindowRunsOn) {
  script->Refuse(Op::Open, 1, 100);
  Open();
  ASSERT_TRUE(RunUntil([&] { return !boxes.boxes.empty(); }));
  EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("Nelze otevřít vstupní zařízení"));
  EXPECT_EQ(boxes.boxes[0].caption, QStringLiteral("Zorvane"));
  EXPECT_EQ(boxes.boxes[0].informative, QString()) << "the scripted source says no more";
  EXPECT_EQ(window->Recorder, nullptr);
  EXPECT_TRUE(window->Timer1.isActive());
  EXPECT_TRUE(window->ShowBanner);
  Frame();
  EXPECT_TRUE(window->isVisible());
}

// A sound file that cannot be played: the open-failure box says why, in
// Czech, below its text.
TEST_F(MainWindowTest, TheOpenFailureBoxSaysWhyInCzech) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string base = dir.path().toStdString();
  std::ofstream(base + "/notes.txt") << "Some words, no sound.\n";
  struct Case {
    std::string path;
    QString says;
  };
  for (const Case& c : std::vector<Case>{
           {base + "/missing.wav", QStringLiteral("nelze otevřít: soubor neexistuje.")},
           {base, QStringLiteral("je složka, ne zvukový soubor.")},
           {base + "/notes.txt", QStringLiteral("formát souboru nebyl rozpoznán.")}}) {
    SCOPED_TRACE(c.path);
    SetWaveInSource(SoundFileSource(c.path));
    boxes.boxes.clear();
    Open();
    ASSERT_TRUE(RunUntil([&] { return !boxes.boxes.empty(); }));
    EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("Nelze otevřít vstupní zařízení"));
    EXPECT_EQ(boxes.boxes[0].caption, QStringLiteral("Zorvane"));
    EXPECT_TRUE(boxes.boxes[0].informative.startsWith(QString::fromStdString(c.path)) ||
                boxes.boxes[0].informative.startsWith(QStringLiteral("Soubor ") +
                                                      QString::fromStdString(c.path)))
        << boxes.boxes[0].informative.toStdString();
    EXPECT_TRUE(boxes.boxes[0].informative.endsWith(c.says))
        << boxes.boxes[0].informative.toStdString();
    window.reset();
  }
}

// Each switch to full screen and back initialises the display once, at the
// surface's final size: with no input device each switch shows one open
// failure box, not two.
TEST_F(MainWindowTest, EachFullScreenSwitchInitialisesTheSurfaceOnceAtItsFinalSize) {
  script->Refuse(Op::Open, 1, 100);
  Open();
  TSpecF& w = *window;
  ASSERT_TRUE(RunUntil([&] { return boxes.boxes.size() == 1; }));
  std::vector<QSize> surfaces;
  QObject::connect(w.DXDraw, &TDXDraw::surfaceInitialized, [&] {
    surfaces.emplace_back(w.DXDraw->Device()->SurfaceWidth(), w.DXDraw->Device()->SurfaceHeight());
  });
  const QSize screen = w.screen()->geometry().size();
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    const bool full = round % 2 == 0;
    if (round < 2)
      Press(Qt::Key_Return, Qt::AltModifier);
    else
      w.Stav3DF->TlFullSc->click();
    ASSERT_TRUE(RunUntil([&] { return w.DXDraw->CanDraw() && w.isFullScreen() == full; }));
    RunFor(std::chrono::milliseconds(TDXDraw::kSizeWaitMs + 100));
    ASSERT_EQ(surfaces.size(), static_cast<size_t>(round + 1));
    const QSize expected = full ? screen : QSize(640, 480);
    EXPECT_EQ(surfaces.back(), expected);
    EXPECT_EQ(QSize(w.DXDraw->SurfaceWidth(), w.DXDraw->SurfaceHeight()), expected);
    EXPECT_EQ(boxes.boxes.size(), static_cast<size_t>(round + 2));
  }
  for (const test::ShownBox& box : boxes.boxes)
    EXPECT_EQ(box.text, QStringLiteral("Nelze otevřít vstupní zařízení"));
}

TEST_F(MainWindowTest, ToneArrivesInTheGridThroughFrames) {
  Open();
  TSpecF& w = *window;
  constexpr int kBin = 40;  // band 38 with StartBin 2
  std::vector<int16_t> block(2048);
  for (int block_i = 0; block_i < 4; ++block_i) {
    for (int i = 0; i < 2048; ++i)
      block[static_cast<size_t>(i)] = static_cast<int16_t>(
          8000.0 * std::sin(2.0 * std::numbers::pi * kBin * (block_i * 2048 + i) / 4096.0));
    script->Write(block.data(), 4096);
    Frame();
    RunFor(std::chrono::milliseconds(30));
  }
  w.NahledF->RGRastr->setItemIndex(3);  // 64 bands: the tone's band is in the grid
  for (int block_i = 0; block_i < 4; ++block_i) {
    script->Write(block.data(), 4096);
    Frame();
    RunFor(std::chrono::milliseconds(30));
  }
  const int band = kBin - window->StartBin;
  int16_t loudest = 0, quiet = 0;
  for (int age = 0; age < 3; ++age) {
    loudest = std::max(loudest, window->SpectrumHistory[static_cast<size_t>(band * 64 + age)]);
    quiet = std::max(quiet, window->SpectrumHistory[static_cast<size_t>((band + 10) * 64 + age)]);
  }
  EXPECT_GT(loudest, 1000);
  EXPECT_LT(quiet, loudest / 10);
}

// Unmapped (minimised, withdrawn), the window draws nothing, yet every block
// still makes its row: the picture is current when the window comes back,
// and frames resume at once. Meanwhile the sound may come in larger pieces.
TEST_F(MainWindowTest, AnUnmappedWindowDrawsNothingWhileItsHistoryGoesOn) {
  Open();
  TSpecF& w = *window;
  int frames = 0;
  QObject::connect(w.DXDraw, &TDXDraw::presented, [&] { ++frames; });
  w.DXTimer.SetEnabled(true);
  ASSERT_TRUE(RunUntil([&] { return frames > 3; }));

  test::SetMapped(w.windowHandle(), false);
  ASSERT_TRUE(RunUntil([&] { return !w.DXDraw->Exposed(); }));
  // Passed on once the source is open: the open runs in the background.
  EXPECT_TRUE(RunUntil([&] { return script->Relaxed(); }));
  RunFor(std::chrono::milliseconds(50));
  const int hiddenFrom = frames;
  constexpr int kBin = 40;  // band 38 with StartBin 2
  const int band = kBin - window->StartBin;
  std::vector<int16_t> block(2048);
  w.NahledF->RGRastr->setItemIndex(3);  // 64 bands: the tone's band is in the grid
  for (int b = 0; b < 4; ++b) {
    for (int i = 0; i < 2048; ++i)
      block[static_cast<size_t>(i)] = static_cast<int16_t>(
          8000.0 * std::sin(2.0 * std::numbers::pi * kBin * (b * 2048 + i) / 4096.0));
    script->Write(block.data(), 4096);
    RunFor(std::chrono::milliseconds(40));
  }
  EXPECT_EQ(frames, hiddenFrom) << "nothing drawn while unmapped";
  EXPECT_GT(window->SpectrumHistory[static_cast<size_t>(band * 64)], 1000)
      << "the newest row has the tone";
  EXPECT_GT(window->SpectrumHistory[static_cast<size_t>(band * 64 + 2)], 1000)
      << "one row per block";

  test::SetMapped(w.windowHandle(), true);
  ASSERT_TRUE(RunUntil([&] { return frames > hiddenFrom; }));
  EXPECT_TRUE(w.DXDraw->CanDraw());
  EXPECT_TRUE(RunUntil([&] { return !script->Relaxed(); }));
}

// The display draws into a window of its own inside the main window; keys
// the window system hands to that window (without a window manager the
// keyboard follows the pointer) are the main window's keys all the same.
TEST_F(MainWindowTest, KeysReachingTheDisplaysOwnWindowAreTheMainWindows) {
  Open();
  TSpecF& w = *window;
  QWindow* surface = nullptr;
  for (QWindow* candidate : QGuiApplication::allWindows())
    if (candidate->parent() == w.windowHandle() &&
        candidate->surfaceType() == QSurface::OpenGLSurface)
      surface = candidate;
  ASSERT_NE(surface, nullptr);
  const bool before = w.Stav3DF->ChFPS->isChecked();
  QTest::keyRelease(surface, Qt::Key_N);
  EXPECT_NE(w.Stav3DF->ChFPS->isChecked(), before);
}

// Resident memory of this process in MiB.
[[maybe_unused]] double ResidentMiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0)
      return std::stod(line.substr(6)) / 1024.0;
  return 0.0;
}

// Hidden and shown again at the largest grid with the surface, the program
// holds no more memory than before (it once drew on unseen and kept some
// 60 MB for good).
TEST_F(MainWindowTest, HidingAndShowingKeepsTheMemoryFlat) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer keeps freed memory in quarantine";
#else
  Open();
  TSpecF& w = *window;
  w.NahledF->RGRastr->setItemIndex(3);
  w.NahledF->ChPlocha->setChecked(true);
  int frames = 0;
  QObject::connect(w.DXDraw, &TDXDraw::presented, [&] { ++frames; });
  w.DXTimer.SetEnabled(true);
  ASSERT_TRUE(RunUntil([&] { return frames > 20; }));
  const double before = ResidentMiB();
  test::SetMapped(w.windowHandle(), false);
  ASSERT_TRUE(RunUntil([&] { return !w.DXDraw->Exposed(); }));
  RunFor(std::chrono::milliseconds(1000));
  test::SetMapped(w.windowHandle(), true);
  const int shownAt = frames;
  ASSERT_TRUE(RunUntil([&] { return frames > shownAt + 20; }));
  EXPECT_LT(ResidentMiB() - before, 25.0) << "before " << before << " MiB";
#endif
}

// The credits box comes for an exact first argument only, before the window
// is shown.
TEST_F(MainWindowTest, CreditsBoxForAnExactFirstArgumentBeforeTheWindowShows) {
  struct Case {
    QStringList arguments;
    bool credits;
  };
  const QString program = QStringLiteral("zorvane");
  const std::vector<Case> cases = {
      {{program}, false},
      {{program, QStringLiteral("autor")}, true},
      {{program, QStringLiteral("/autor")}, true},
      {{program, QStringLiteral("Autor")}, false},
      {{program, QStringLiteral("-autor")}, false},
      {{program, QStringLiteral("x"), QStringLiteral("autor")}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.join(u' ').toStdString());
    boxes.boxes.clear();
    auto w = std::make_unique<TSpecF>(c.arguments);
    ASSERT_EQ(boxes.boxes.size(), c.credits ? 1u : 0u);
    if (c.credits) {
      EXPECT_EQ(boxes.boxes[0].caption, QStringLiteral("Information"));
      EXPECT_EQ(boxes.boxes[0].icon, QMessageBox::Information);
      EXPECT_FALSE(boxes.boxes[0].text.isEmpty());
      EXPECT_FALSE(w->isVisible());
      EXPECT_EQ(boxes.boxes[0].parent, nullptr) << "centred on the screen, not on a hidden window";
    }
  }
}

// The renderer state window's primitive choice: the newest row only, or every
// row while frozen.
TEST_F(MainWindowTest, PrimitiveChoiceReachesTheNewestRowOrAllRowsWhenFrozen) {
  Open();
  TRadioGroup* choice = window->Stav3DF->RGObject;
  choice->setItemIndex(1);
  EXPECT_EQ(window->RowPrimitiveTypes[0], D3DPT_LINESTRIP);
  EXPECT_EQ(window->RowPrimitiveTypes[1], D3DPT_TRIANGLESTRIP);
  window->NahledF->ChZmrazit->setChecked(true);
  choice->setItemIndex(0);
  for (int32_t type : window->RowPrimitiveTypes)
    ASSERT_EQ(type, D3DPT_POINTLIST);
}

}  // namespace
}  // namespace zorvane

namespace zorvane {
namespace {

// A picture of the running program to look at: the main window drawing a
// chord as columns and surface, with the three tool windows open beside it.
TEST_F(MainWindowTest, ScreenshotOfTheProgramWithItsToolWindows) {
  Open();
  TSpecF& w = *window;
  w.move(176, 60);
  w.PlaceViewWindow();
  w.MePohled->trigger();
  w.MeStav3D->trigger();
  w.MeDetektor->trigger();
  w.Stav3DF->move(w.x() + w.width() + 6, w.y());
  w.DetekF->move(w.x(), w.y() + w.height() + 8);
  w.NahledF->ChPlocha->setChecked(true);
  ASSERT_TRUE(RunUntil([&] { return w.pos() == QPoint(176, 60) && w.DetekF->isVisible(); }));

  std::vector<int16_t> block(2048);
  for (int b = 0; b < 40; ++b) {
    for (int i = 0; i < 2048; ++i) {
      const double t = (b * 2048 + i) / 44100.0;
      double s = 0.0;
      for (double f : {220.0, 277.2, 329.6, 440.0})
        s += std::sin(2.0 * std::numbers::pi * f * t) * (1.0 + 0.8 * std::sin(t * 3.0 + f));
      block[static_cast<size_t>(i)] =
          static_cast<int16_t>(std::clamp(7000.0 * s, -32767.0, 32767.0));
    }
    script->Write(block.data(), 4096);
    RunFor(std::chrono::milliseconds(5));
    Frame();
  }
  RunFor(std::chrono::milliseconds(100));
  Frame();
  RunFor(std::chrono::milliseconds(100));
  const QImage shot = w.screen()->grabWindow(0).toImage();
  ASSERT_FALSE(shot.isNull());
  EXPECT_TRUE(shot.save(QStringLiteral(ZORVANE_SCREENSHOT_PNG)));

  // The columns of the louder bands stand out of the black background.
  const QImage scene = shot.copy(QRect(w.mapToGlobal(QPoint(0, 0)), w.size()));
  int lit = 0;
  for (int y = 0; y < scene.height(); y += 2)
    for (int x = 0; x < scene.width(); x += 2)
      lit += qGray(scene.pixel(x, y)) > 40 ? 1 : 0;
  EXPECT_GT(lit, 2000);
}

TEST_F(MainWindowTest, TheStartStopItemStopsAndStartsCapture) {
  Open();
  TSpecF& w = *window;
  ASSERT_NE(w.Recorder, nullptr);
  w.MeStartStop->trigger();
  EXPECT_EQ(w.Recorder, nullptr);
  EXPECT_TRUE(w.Timer1.isActive());
  w.MeStartStop->trigger();
  EXPECT_NE(w.Recorder, nullptr);
  EXPECT_FALSE(w.Timer1.isActive());
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(MainWindowTest, SavesThePictureOfTheFrameAsPngAndReportsAFailedSave) {
  Open();
  TSpecF& w = *window;
  Frame();
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  QString suggested;
  QString answer = folder.filePath(QStringLiteral("frame.png"));
  w.AskPicturePath = [&](const QString& path) {
    suggested = path;
    return answer;
  };
  const QImage shown = w.DXDraw->grabFramebuffer();
  w.MeUlozit->trigger();
  const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  EXPECT_TRUE(suggested.startsWith(pictures.isEmpty() || !QDir(pictures).exists() ? QDir::homePath()
                                                                                  : pictures))
      << suggested.toStdString();
  EXPECT_TRUE(suggested.endsWith(QStringLiteral(".png")));

  QImage saved;
  ASSERT_TRUE(saved.load(answer, "PNG"));
  EXPECT_EQ(saved.size(), w.DXDraw->size() * w.DXDraw->devicePixelRatio());
  EXPECT_EQ(saved.convertToFormat(QImage::Format_RGB32),
            shown.convertToFormat(QImage::Format_RGB32));
  // The columns and the banner: many pixels that are not the black background.
  int lit = 0;
  for (int y = 0; y < saved.height(); ++y)
    for (int x = 0; x < saved.width(); ++x)
      lit += (saved.pixel(x, y) & 0xFFFFFF) != 0 ? 1 : 0;
  EXPECT_GT(lit, saved.width() * saved.height() / 100);
  EXPECT_TRUE(boxes.boxes.empty());

  // Cancelled: nothing happens.
  answer.clear();
  w.MeUlozit->trigger();
  EXPECT_TRUE(boxes.boxes.empty());

  // A name without an ending is saved as a PNG with ".png" added; one with
  // an ending keeps it.
  const struct {
    const char* typed;
    const char* saved;
  } names[] = {{"plain", "plain.png"}, {"dotted.", "dotted.png"}, {"kept.PNG", "kept.PNG"}};
  for (const auto& name : names) {
    SCOPED_TRACE(name.typed);
    answer = folder.filePath(QString::fromLatin1(name.typed));
    w.MeUlozit->trigger();
    EXPECT_TRUE(saved.load(folder.filePath(QString::fromLatin1(name.saved)), "PNG"));
  }
  EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files, QDir::Name),
            (QStringList{QStringLiteral("dotted.png"), QStringLiteral("frame.png"),
                         QStringLiteral("kept.PNG"), QStringLiteral("plain.png")}));
  EXPECT_TRUE(boxes.boxes.empty());

  // A failed save names the file and gives the system's reason.
  const struct {
    QString path;
    QString reason;
  } failures[] = {
      {folder.filePath(QStringLiteral("no such folder/frame.png")),
       QStringLiteral("No such file or directory")},
      {folder.filePath(QStringLiteral("is a folder.png")), QStringLiteral("directory")},
  };
  ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("is a folder.png")));
  for (const auto& failure : failures) {
    SCOPED_TRACE(failure.path.toStdString());
    boxes.boxes.clear();
    answer = failure.path;
    w.MeUlozit->trigger();
    ASSERT_TRUE(RunUntil([&] { return !boxes.boxes.empty(); }));
    EXPECT_EQ(boxes.boxes[0].caption, ApplicationTitle());
    EXPECT_EQ(boxes.boxes[0].icon, QMessageBox::Critical);
    EXPECT_TRUE(boxes.boxes[0].text.contains(QDir::toNativeSeparators(failure.path)))
        << boxes.boxes[0].text.toStdString();
    EXPECT_TRUE(boxes.boxes[0].text.contains(failure.reason, Qt::CaseInsensitive))
        << boxes.boxes[0].text.toStdString();
  }
}

// The submenu against a private daemon with a silent input as its default
// and a null sink: the default first, the input, then the sink's monitor;
// choosing the monitor while a tone plays into the sink shows the tone.
TEST_F(MainWindowTest, TheSourceMenuListsTheServersSourcesAndRecordsTheChosenOne) {
  test::PulseDaemon daemon;
  ASSERT_TRUE(daemon.Ready()) << daemon.Log();
  daemon.AddSilentSource("zvmic");
  daemon.Pactl("set-default-source zvmic");
  SetWaveInSource(nullptr);
  Open();
  TSpecF& w = *window;
  ASSERT_NE(w.Recorder, nullptr);

  // The submenu opens at once with the default input and a note that the
  // list is awaited; the server's sources follow when they arrive.
  auto items = [&] {
    emit w.MeZdroj->aboutToShow();
    EXPECT_EQ(w.MeZdroj->actions().size(), w.ChosenInput().IsFile() ? 3 : 2);
    EXPECT_FALSE(w.MeZdroj->actions().back()->isEnabled());
    EXPECT_TRUE(RunUntil([&] { return !w.SourceListPending(); }));
    return w.MeZdroj->actions();
  };
  QList<QAction*> list = items();
  ASSERT_EQ(list.size(), 3);
  EXPECT_EQ(list[0]->text(), QStringLiteral("Výchozí vstup"));
  EXPECT_TRUE(list[0]->isChecked());
  EXPECT_EQ(list[1]->data().toString(), QStringLiteral("zvmic"));
  EXPECT_FALSE(list[1]->text().startsWith(QStringLiteral("Monitor: ")));
  EXPECT_EQ(list[2]->data().toString(), QStringLiteral("zvsink.monitor"));
  EXPECT_TRUE(list[2]->text().startsWith(QStringLiteral("Monitor: ")));
  EXPECT_GT(list[2]->text().size(), 9);
  EXPECT_FALSE(list[1]->isChecked() || list[2]->isChecked());

  auto red = [&] {
    Frame();
    return RedPixels(w.DXDraw->grabFramebuffer());
  };
  RunFor(std::chrono::milliseconds(500));
  const int quiet = red();
  daemon.Play(test::Sine(150.0, 20000.0, 8.0));
  RunFor(std::chrono::milliseconds(700));
  EXPECT_LT(red(), quiet + 300) << "the silent default input is recorded";

  list[2]->trigger();
  EXPECT_NE(w.Recorder, nullptr);
  int loud = 0;
  EXPECT_TRUE(RunUntil(
      [&] {
        loud = red();
        return loud > quiet + 300;
      },
      std::chrono::seconds(6)))
      << "red pixels: " << quiet << " quiet, " << loud << " with the tone";
  list = items();
  ASSERT_EQ(list.size(), 3);
  EXPECT_TRUE(list[2]->isChecked());
  EXPECT_FALSE(list[0]->isChecked());
  for (const test::ShownBox& box : boxes.boxes)
    ADD_FAILURE() << "box: " << box.text.toStdString();

  // Started with "--input monitor": the default output's monitor is checked;
  // with a WAV file, the file, above the server's sources.
  w.UseInput(ServerInput(kDefaultMonitorName));
  list = items();
  ASSERT_EQ(list.size(), 3);
  EXPECT_TRUE(list[2]->isChecked());
  w.UseInput({SoundInput::Kind::File, "/tmp/recordings/tone.wav"});
  list = items();
  ASSERT_EQ(list.size(), 4);
  EXPECT_EQ(list[0]->text(), QStringLiteral("tone.wav"));
  EXPECT_TRUE(list[0]->isChecked());
  EXPECT_EQ(std::count_if(list.begin(), list.end(), [](QAction* a) { return a->isChecked(); }), 1);
  EXPECT_EQ(w.MeZdroj->findChildren<QActionGroup*>(Qt::FindDirectChildrenOnly).size(), 1);
}

TEST_F(MainWindowTest, OpenFileAndADroppedFilePlayTheFileToItsEndAndTheSourceMenuChecksIt) {
  QTemporaryDir home;
  ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("Music")));
  const QByteArray oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
  qputenv("HOME", home.path().toUtf8());
  qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toUtf8());
  // Two seconds of a loud 150 Hz tone, as FLAC at 48 kHz and Ogg Vorbis.
  test::ToneFile tone;
  tone.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
  tone.rate = 48000;
  tone.channels = 2;
  tone.seconds = 2.0;
  tone.hz = 150.0;
  tone.amplitude = 0.6;
  const QString flac = home.path() + QStringLiteral("/Music/tone.flac");
  ASSERT_EQ(test::WriteToneFile(flac.toStdString(), tone), "");
  tone.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
  const QString ogg = home.path() + QStringLiteral("/dropped.ogg");
  ASSERT_EQ(test::WriteToneFile(ogg.toStdString(), tone), "");

  Open();
  TSpecF& w = *window;
  // Not heard on the machine's own sound server, should one run.
  w.FileOutput->SetMuted(true);
  const QList<QAction*> menu = w.PMSpecF->actions();
  const qsizetype zdroj = menu.indexOf(w.MeZdroj->menuAction());
  ASSERT_GE(zdroj, 0);
  ASSERT_LT(zdroj + 1, menu.size());
  EXPECT_EQ(menu[zdroj + 1], w.MeOtevrit);
  EXPECT_EQ(w.MeOtevrit->text(), QStringLiteral("Otevřít soubor…"));

  QString askedIn;
  w.AskSoundFilePath = [&](const QString& folder) {
    askedIn = folder;
    return flac;
  };
  auto red = [&] {
    Frame();
    return RedPixels(w.DXDraw->grabFramebuffer());
  };
  const int quiet = red();
  w.MeOtevrit->trigger();
  EXPECT_EQ(QDir(askedIn), QDir(home.path() + QStringLiteral("/Music")));
  EXPECT_EQ(w.SoundFilePath(), flac);
  ASSERT_NE(w.Recorder, nullptr);
  EXPECT_TRUE(RunUntil([&] { return red() > quiet + 300; }, std::chrono::seconds(3)));
  emit w.MeZdroj->aboutToShow();
  ASSERT_FALSE(w.MeZdroj->actions().isEmpty());
  EXPECT_EQ(w.MeZdroj->actions()[0]->text(), QStringLiteral("tone.flac"));
  EXPECT_TRUE(w.MeZdroj->actions()[0]->isChecked());

  // The end of the file: capture stops without a box and the picture stays.
  ASSERT_TRUE(RunUntil(
      [&] {
        Frame();
        return w.Recorder == nullptr;
      },
      std::chrono::seconds(4)));
  EXPECT_TRUE(w.Timer1.isActive());
  EXPECT_GT(red(), quiet + 300);
  // The start / stop item plays it again.
  w.MeStartStop->trigger();
  EXPECT_NE(w.Recorder, nullptr);

  // A file dragged from another program's window (GTK's, as from GNOME
  // Files) and dropped on the scene plays; the next time the dialog opens in
  // its folder.
  const QPoint scene = w.DXDraw->mapToGlobal(w.DXDraw->rect().center());
  const QPoint source = SourcePlace(w);
  {
    test::DragSource files({QUrl::fromLocalFile(ogg).toString(), QString::number(source.x()),
                            QString::number(source.y())},
                           QProcessEnvironment::systemEnvironment());
    ASSERT_TRUE(files.WaitForLine(QStringLiteral("ready"), Pause)) << files.Output().toStdString();
    ASSERT_TRUE(test::DragWithPointer(SourceMiddle(source), scene, Pause));
    EXPECT_TRUE(RunUntil([&] { return w.SoundFilePath() == ogg; }, std::chrono::seconds(5)))
        << files.Output().toStdString();
    EXPECT_TRUE(files.WaitForLine(QStringLiteral("drag-end"), Pause));
    EXPECT_TRUE(files.Said(QStringLiteral("data-get")));
    EXPECT_FALSE(files.Said(QStringLiteral("drag-failed"))) << files.Output().toStdString();
  }
  ASSERT_NE(w.Recorder, nullptr);
  emit w.MeZdroj->aboutToShow();
  ASSERT_FALSE(w.MeZdroj->actions().isEmpty());
  EXPECT_EQ(w.MeZdroj->actions()[0]->text(), QStringLiteral("dropped.ogg"));
  EXPECT_TRUE(w.MeZdroj->actions()[0]->isChecked());
  w.MeOtevrit->trigger();
  EXPECT_EQ(QDir(askedIn), QDir(home.path()));

  // Text without a file is not taken: the drag fails, the file plays on.
  const QString playing = w.SoundFilePath();
  {
    test::DragSource text({QStringLiteral("--text"), QStringLiteral("hello"),
                           QString::number(source.x()), QString::number(source.y())},
                          QProcessEnvironment::systemEnvironment());
    ASSERT_TRUE(text.WaitForLine(QStringLiteral("ready"), Pause)) << text.Output().toStdString();
    ASSERT_TRUE(test::DragWithPointer(SourceMiddle(source), scene, Pause));
    EXPECT_TRUE(text.WaitForLine(QStringLiteral("drag-end"), Pause));
    EXPECT_TRUE(text.Said(QStringLiteral("drag-failed"))) << text.Output().toStdString();
  }
  EXPECT_EQ(w.SoundFilePath(), playing);

  // A file that is no sound: the open-failure box, the window runs on.
  w.AskSoundFilePath = [&](const QString&) { return home.path() + QStringLiteral("/Music"); };
  // The input opens in the background, so the failure comes a moment later.
  w.MeOtevrit->trigger();
  ASSERT_TRUE(RunUntil([&] { return !boxes.boxes.empty(); }));
  EXPECT_EQ(w.Recorder, nullptr);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("Nelze otevřít vstupní zařízení"));
  qputenv("HOME", oldHome);
  qputenv("XDG_CONFIG_HOME", oldConfig);
  if (oldConfig.isEmpty())
    qunsetenv("XDG_CONFIG_HOME");
}

// "Uložit video…": there while a sound file plays, it renders that file with
// the window's settings at the display's size while the window goes on
// drawing, opening the file once beside the live picture's own playing;
// cancelling removes the file; a file that cannot be written says so in a
// box.
TEST_F(MainWindowTest, SavesAVideoOfTheFileInUseAndCancels) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  test::ToneFile tone;
  tone.rate = 48000;
  tone.channels = 2;
  tone.seconds = 2.0;
  tone.hz = 150.0;
  tone.amplitude = 0.6;
  const QString wav = folder.filePath(QStringLiteral("song.wav"));
  ASSERT_EQ(test::WriteToneFile(wav.toStdString(), tone), "");

  Open();
  TSpecF& w = *window;
  const QList<QAction*> menu = w.PMSpecF->actions();
  ASSERT_EQ(menu.indexOf(w.MeUlozitVideo), menu.indexOf(w.MeUlozit) + 1);
  EXPECT_EQ(w.MeUlozitVideo->text(), QStringLiteral("Uložit video…"));
  emit w.PMSpecF->aboutToShow();
  EXPECT_FALSE(w.MeUlozitVideo->isVisible()) << "no file plays";
  test::FileOpens opens(wav.toStdString());
  ASSERT_TRUE(opens.Watching());
  w.ChooseSoundFile(wav);
  ASSERT_TRUE(RunUntil([&] { return opens.Take() > 0; })) << "the live picture plays the file";
  emit w.PMSpecF->aboutToShow();
  EXPECT_TRUE(w.MeUlozitVideo->isVisible());

  // The surface on and a white background: the render takes them.
  w.NahledF->ChPlocha->setChecked(true);
  w.Stav3DF->ChWhite->setChecked(true);
  Frame();
  QString suggested;
  QString answer = folder.filePath(QStringLiteral("song video"));
  w.AskVideoPath = [&](const QString& path) {
    suggested = path;
    return answer;
  };
  w.MeUlozitVideo->trigger();
  EXPECT_TRUE(suggested.endsWith(QStringLiteral("song.mp4"))) << suggested.toStdString();
  ASSERT_TRUE(w.VideoSave);
  EXPECT_TRUE(w.VideoSave->Dialog()->isVisible());
  emit w.PMSpecF->aboutToShow();
  EXPECT_FALSE(w.MeUlozitVideo->isEnabled()) << "one render at a time";
  EXPECT_EQ(w.VideoSave->FrameCount(), 60);
  int liveFrames = 0;
  ASSERT_TRUE(RunUntil(
      [&] {
        Frame();  // the window draws on while the video renders
        ++liveFrames;
        return !w.VideoSave;
      },
      std::chrono::seconds(60)));
  EXPECT_GT(liveFrames, 3);
  EXPECT_EQ(opens.Take(), 1) << "the check before the render and the render read one opening";
  emit w.PMSpecF->aboutToShow();
  EXPECT_TRUE(w.MeUlozitVideo->isEnabled());
  EXPECT_TRUE(boxes.boxes.empty());
  const test::VideoFileContents video =
      test::ReadVideoFile((answer + QStringLiteral(".mp4")).toStdString(), {30});
  ASSERT_TRUE(video.opened) << video.error;
  EXPECT_EQ(video.videoFrames, 60);
  EXPECT_EQ(video.width, w.DXDraw->SurfaceWidth());
  EXPECT_EQ(video.height, w.DXDraw->SurfaceHeight());
  EXPECT_NEAR(video.soundSeconds, 2.0, 0.03);
  ASSERT_EQ(video.pictures.size(), 1u);
  EXPECT_EQ(video.pictures[0].pixel(2, 2) & 0xF0F0F0, 0xF0F0F0u) << "white background";
  EXPECT_GT(RedPixels(video.pictures[0]), 200) << "the tone's columns";

  // Cancelled: the dialog goes and the file with it.
  answer = folder.filePath(QStringLiteral("cancelled.webm"));
  w.MeUlozitVideo->trigger();
  ASSERT_TRUE(w.VideoSave);
  RunFor(std::chrono::milliseconds(100));
  QPushButton* cancel = w.VideoSave->Dialog()->findChild<QPushButton*>();
  ASSERT_NE(cancel, nullptr);
  EXPECT_EQ(cancel->text(), QStringLiteral("Zrušit"));
  cancel->click();
  ASSERT_TRUE(RunUntil([&] { return !w.VideoSave; }));
  EXPECT_FALSE(QFile::exists(answer));
  EXPECT_TRUE(boxes.boxes.empty());

  // The window closing during a render takes its unfinished file along.
  answer = folder.filePath(QStringLiteral("closed.mkv"));
  w.MeUlozitVideo->trigger();
  ASSERT_TRUE(w.VideoSave);
  RunFor(std::chrono::milliseconds(50));
  delete w.VideoSave.data();  // as the window's destruction deletes its children
  EXPECT_FALSE(QFile::exists(answer));

  answer = folder.filePath(QStringLiteral("no such folder/song.mp4"));
  w.MeUlozitVideo->trigger();
  ASSERT_TRUE(RunUntil([&] { return !boxes.boxes.empty(); }));
  EXPECT_EQ(boxes.boxes[0].icon, QMessageBox::Critical);
  EXPECT_TRUE(boxes.boxes[0].text.startsWith(QStringLiteral("Video nelze uložit")))
      << boxes.boxes[0].text.toStdString();
  EXPECT_FALSE(w.VideoSave);
}

// A file in use that is read as it comes (a FIFO here; standard input goes
// the same way) is not rendered: the live picture's playing reads it, and a
// second reader would take its sound. "Uložit video…" says so in a box
// before asking for a name, and nothing opens the FIFO again.
TEST_F(MainWindowTest, SavingAVideoOfAStreamSaysWhyNot) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  test::ToneFile tone;
  tone.seconds = 20.0;
  tone.hz = 150.0;
  const QString wav = folder.filePath(QStringLiteral("long.wav"));
  ASSERT_EQ(test::WriteToneFile(wav.toStdString(), tone), "");
  const QString fifo = folder.filePath(QStringLiteral("sound.fifo"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  // The writer's own open is an open of the FIFO too: an end held here (never
  // read) lets it open at once, and the watch below begins once it has.
  const int held = ::open(QFile::encodeName(fifo).constData(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(held, 0);
  QProcess writer;
  writer.start(QStringLiteral("sh"),
               {QStringLiteral("-c"), QStringLiteral("exec cat \"$0\" > \"$1\""), wav, fifo});
  ASSERT_TRUE(writer.waitForStarted());
  const QString writerOutput = QStringLiteral("/proc/%1/fd/1").arg(writer.processId());
  ASSERT_TRUE(RunUntil([&] { return QFileInfo(writerOutput).symLinkTarget() == fifo; }))
      << "the writer opens the FIFO";

  Open();
  TSpecF& w = *window;
  test::FileOpens opens(fifo.toStdString());
  ASSERT_TRUE(opens.Watching());
  w.ChooseSoundFile(fifo);
  ASSERT_TRUE(RunUntil([&] { return opens.Take() > 0; })) << "the live picture plays the FIFO";
  emit w.PMSpecF->aboutToShow();
  EXPECT_TRUE(w.MeUlozitVideo->isVisible());
  bool asked = false;
  w.AskVideoPath = [&](const QString&) {
    asked = true;
    return folder.filePath(QStringLiteral("stream.mp4"));
  };
  w.MeUlozitVideo->trigger();
  ASSERT_TRUE(RunUntil([&] { return !boxes.boxes.empty(); }));
  EXPECT_EQ(boxes.boxes[0].icon, QMessageBox::Critical);
  EXPECT_TRUE(boxes.boxes[0].text.startsWith(QStringLiteral("Video nelze uložit: cannot render")) &&
              boxes.boxes[0].text.contains(QStringLiteral("it is a pipe, not a file")) &&
              boxes.boxes[0].text.contains(QStringLiteral("save the sound to a file first")))
      << boxes.boxes[0].text.toStdString();
  EXPECT_FALSE(asked);
  EXPECT_FALSE(w.VideoSave);
  EXPECT_EQ(opens.Take(), 0);
  EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("stream.mp4"))));
  writer.kill();
  writer.waitForFinished();
  ::close(held);
}

TEST_F(MainWindowTest, OIsTheFrequencyAxisAndItsItemShowsTheRangeInUse) {
  Open();
  TSpecF& w = *window;
  const std::string point = QLocale().decimalPoint().toStdString();
  auto shows = [&](double hz) {
    return w.MeFrekvencniOsa->text().contains(QString::fromStdString(FrequencyText(hz, point)));
  };
  EXPECT_FALSE(w.MeFrekvencniOsa->isChecked());
  EXPECT_FALSE(w.LogFrequency);
  EXPECT_TRUE(w.MeFrekvencniOsa->text().startsWith(QStringLiteral("Logaritmická frekvenční osa")));
  EXPECT_TRUE(shows(2 * kBinWidthHz) && shows(25 * kBinWidthHz))
      << w.MeFrekvencniOsa->text().toStdString();
  Release(Qt::Key_O);
  EXPECT_TRUE(w.MeFrekvencniOsa->isChecked());
  EXPECT_TRUE(w.LogFrequency);
  EXPECT_TRUE(shows(2 * kBinWidthHz) && shows(20000.0));
  // It follows the start frequency.
  w.DetekF->LiFreq->setValue(200);
  EXPECT_TRUE(shows(200 * kBinWidthHz) && shows(20000.0))
      << w.MeFrekvencniOsa->text().toStdString();
  Release(Qt::Key_O);
  EXPECT_FALSE(w.LogFrequency);
  EXPECT_TRUE(shows(200 * kBinWidthHz) && shows(223 * kBinWidthHz));
}

TEST_F(MainWindowTest, UIsTheAutomaticLevelWhichTheLevelShiftShowsAndMovingItEnds) {
  Open();
  TSpecF& w = *window;
  auto play = [&](double amplitude, int blocks) {
    std::vector<int16_t> block(2048);
    for (int b = 0; b < blocks; ++b) {
      for (int i = 0; i < 2048; ++i)
        block[static_cast<size_t>(i)] = static_cast<int16_t>(
            amplitude * std::sin(2.0 * std::numbers::pi * 14 * (b * 2048 + i) / 4096.0));
      script->Write(block.data(), 4096);
      Frame();
      RunFor(std::chrono::milliseconds(5));
    }
  };
  Release(Qt::Key_U);
  ASSERT_TRUE(w.MeAutoUroven->isChecked());
  EXPECT_TRUE(w.AutoLevel);
  // 50 dB below full scale the gain goes beyond the track bar, which stays
  // at its end.
  play(104.0, 80);
  EXPECT_TRUE(w.AutoLevel);
  EXPECT_GT(window->LevelGain, GainForShift(20));
  EXPECT_EQ(w.DetekF->LiUroven->value(), 20);
  // Near full scale it comes within the bar, which follows it.
  play(30000.0, 40);
  EXPECT_TRUE(w.AutoLevel);
  EXPECT_LT(window->LevelGain, 1.0f);
  EXPECT_EQ(w.DetekF->LiUroven->value(), ShiftForGain(window->LevelGain));
  // Moving the bar switches the automatic level off; the bar's gain is the
  // level again.
  w.DetekF->LiUroven->setValue(4);
  EXPECT_FALSE(w.MeAutoUroven->isChecked());
  EXPECT_FALSE(w.AutoLevel);
  EXPECT_FLOAT_EQ(window->LevelGain, GainForShift(4));
  const float fixed = window->LevelGain;
  play(104.0, 10);
  EXPECT_FLOAT_EQ(window->LevelGain, fixed);
  // Off from the menu's key, the level is the bar's too.
  Release(Qt::Key_U);
  play(30000.0, 30);
  Release(Qt::Key_U);
  EXPECT_FLOAT_EQ(window->LevelGain, GainForShift(w.DetekF->LiUroven->value()));
}

TEST_F(MainWindowTest, SavedSettingsComeBackAtTheNextStartAndRestoringGivesTheStart) {
  const QString file = config.filePath(QStringLiteral("zorvane/zorvane.conf"));
  Open();
  TSpecF* w = window.get();
  EXPECT_EQ(w->SettingsPath, file);
  EXPECT_FALSE(w->SavedSoundSource);
  // Every kind of control in the three windows, and the options.
  auto change = [](TSpecF& t) {
    t.NahledF->KnobB1->setValue(37);
    t.NahledF->ChPlocha->setChecked(true);
    t.NahledF->RGRastr->setItemIndex(2);
    t.Stav3DF->ChWhite->setChecked(true);
    t.Stav3DF->RGObject->setItemIndex(1);
    t.DetekF->LiFreq->setValue(50);
    t.DetekF->LiUroven->setValue(-3);
    t.DetekF->ChLogarit->setChecked(true);
    t.MeFrekvencniOsa->setChecked(true);
    t.MeAutoUroven->setChecked(true);
    t.UseInput(ServerInput("alsa_input.usb-mic"));
  };
  auto changed = [](TSpecF& t) {
    EXPECT_EQ(t.NahledF->KnobB1->Value(), 37);
    EXPECT_TRUE(t.NahledF->ChPlocha->isChecked());
    EXPECT_TRUE(t.ShowSurface);
    EXPECT_EQ(t.GridBands, 32);
    EXPECT_EQ(t.Loop().BackgroundColor, 0xFFFFFFu);
    EXPECT_EQ(t.Stav3DF->RGObject->ItemIndex(), 1);
    EXPECT_EQ(t.StartBin, 50);
    EXPECT_EQ(t.DetekF->LiUroven->value(), -3);
    EXPECT_TRUE(t.LogAmplitude);
    EXPECT_TRUE(t.LogFrequency);
    EXPECT_TRUE(t.AutoLevel);
  };
  auto atStart = [](TSpecF& t) {
    EXPECT_EQ(t.NahledF->KnobB1->Value(), -100);
    EXPECT_FALSE(t.ShowSurface);
    EXPECT_EQ(t.GridBands, 24);
    EXPECT_EQ(t.Loop().BackgroundColor, 0u);
    EXPECT_EQ(t.Stav3DF->RGObject->ItemIndex(), 2);
    EXPECT_EQ(t.StartBin, 2);
    EXPECT_EQ(t.DetekF->LiUroven->value(), 0);
    EXPECT_FLOAT_EQ(t.LevelGain, 1.0f);
    EXPECT_FALSE(t.LogAmplitude);
    EXPECT_FALSE(t.LogFrequency);
    EXPECT_FALSE(t.AutoLevel);
  };
  atStart(*w);
  change(*w);
  // The windows to come record from the script all the same.
  SetWaveInSource(script->Factory());
  w->MeUlozitNastaveniClick();
  ASSERT_TRUE(QFile::exists(file));
  EXPECT_TRUE(boxes.boxes.empty());

  window.reset();
  Open();
  w = window.get();
  changed(*w);
  ASSERT_TRUE(w->SavedSoundSource);
  EXPECT_EQ(*w->SavedSoundSource, ServerInput("alsa_input.usb-mic"));

  w->MeObnovitNastaveniClick();
  EXPECT_FALSE(QFile::exists(file));
  atStart(*w);
  EXPECT_FALSE(w->SavedSoundSource);
  window.reset();
  Open();
  atStart(*window);

  // A file that cannot be written says why in a box.
  ASSERT_TRUE(QDir().mkpath(file));
  window->MeUlozitNastaveniClick();
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_TRUE(boxes.boxes[0].text.startsWith(QStringLiteral("Nastavení nelze uložit")));
}

// Real pointer movement through the X server (XTEST), as the user's mouse.
void MovePointer(const QPoint& global) {
  QProcess tool;
  tool.start(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(global.x()),
                                         QString::number(global.y())});
  ASSERT_TRUE(tool.waitForFinished(10000));
  ASSERT_EQ(tool.exitCode(), 0);
}

// Pixels of the overlay's grey text (the scales, the legend, the peak line)
// above the banner's line, and of the readout's white.
int GreyTextPixels(const QImage& frame) {
  return test::GreyPixels(frame, 40, 30);
}
int WhitePixels(const QImage& frame) {
  int n = 0;
  for (int y = 0; y < frame.height(); ++y)
    for (int x = 0; x < frame.width(); ++x) {
      const QRgb p = frame.pixel(x, y);
      n += qRed(p) >= 160 && qGreen(p) >= 160 && qBlue(p) >= 160;
    }
  return n;
}

// "Popisky": off at start; key I and the menu item beside the other options
// switch the scales, the legend and the peak line on and off; with them on,
// the pointer over a column (moved through the X server) is followed in
// surface pixels and read out beside the cell, and leaving the picture takes
// the readout away; the option is kept by "Uložit nastavení" for the next
// start.
TEST_F(MainWindowTest, PopiskyShowTheScalesAndReadTheCellUnderThePointer) {
  QTemporaryDir config;
  const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
  qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
  Open();
  TSpecF& w = *window;
  EXPECT_FALSE(w.MePopisky->isChecked());
  EXPECT_FALSE(w.Loop().ShowLabels);
  EXPECT_TRUE(w.MePopisky->isCheckable());
  EXPECT_EQ(w.MePopisky->text(), QStringLiteral("Popisky\tI"));
  const QList<QAction*> items = w.PMSpecF->actions();
  EXPECT_EQ(items.indexOf(w.MePopisky), items.indexOf(w.MeAutoUroven) + 1);

  // A tone in band 8 (bin 10), four blocks.
  std::vector<int16_t> block(2048);
  for (int b = 0; b < 4; ++b) {
    for (int i = 0; i < 2048; ++i)
      block[static_cast<size_t>(i)] = static_cast<int16_t>(
          8000.0 * std::sin(2.0 * std::numbers::pi * 10 * (b * 2048 + i) / 4096.0));
    script->Write(block.data(), 4096);
    Frame();
    RunFor(std::chrono::milliseconds(30));
  }
  Frame();
  const int greyOff = GreyTextPixels(w.DXDraw->grabFramebuffer());
  Release(Qt::Key_I);
  EXPECT_TRUE(w.MePopisky->isChecked());
  EXPECT_TRUE(w.Loop().ShowLabels);
  Frame();
  const int greyOn = GreyTextPixels(w.DXDraw->grabFramebuffer());
  EXPECT_LT(greyOff, 20);
  EXPECT_GT(greyOn, 400);

  // The pointer on the top of the tone's newest column.
  const SceneView view = SceneView::For(w.Controls(), w.DistanceOffset, w.DXDraw->SurfaceWidth(),
                                        w.DXDraw->SurfaceHeight());
  float height;
  w.ColumnCell(8, 0, height);
  Pixel top;
  ASSERT_TRUE(view.Project({BandX(8, w.GridBands), height - 0.05, AgeZ(0, w.GridRows)}, top));
  const QPoint local(static_cast<int>(top.x), static_cast<int>(top.y));
  MovePointer(w.DXDraw->mapToGlobal(local));
  ASSERT_TRUE(RunUntil([&] { return w.Loop().Pointer.has_value(); }));
  EXPECT_NEAR(w.Loop().Pointer->x, local.x() + 0.5, 1.0);
  EXPECT_NEAR(w.Loop().Pointer->y, local.y() + 0.5, 1.0);
  Frame();
  EXPECT_GT(WhitePixels(w.DXDraw->grabFramebuffer()), 60);
  // Off the picture: no readout.
  MovePointer(w.mapToGlobal(QPoint(-40, -40)));
  ASSERT_TRUE(RunUntil([&] { return !w.Loop().Pointer.has_value(); }));
  Frame();
  EXPECT_EQ(WhitePixels(w.DXDraw->grabFramebuffer()), 0);

  // Kept for the next start.
  w.MeUlozitNastaveniClick();
  EXPECT_EQ(QSettings(w.SettingsPath, QSettings::IniFormat).value("TSpecF/MePopisky").toString(),
            QStringLiteral("true"));
  window.reset();
  Open();
  EXPECT_TRUE(window->MePopisky->isChecked());
  EXPECT_TRUE(window->Loop().ShowLabels);
  window->PMSpecF->actions();  // the menu's item, from the menu
  window->MePopisky->trigger();
  EXPECT_FALSE(window->Loop().ShowLabels);
  qputenv("XDG_CONFIG_HOME", oldConfig);
}

}  // namespace
}  // namespace zorvane
