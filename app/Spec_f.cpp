// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's lifecycle: creation (FormCreate), the display's
// initialise and finalise events, the recorder's hooks, closing and
// destruction.

#include "app/Spec_f.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QVBoxLayout>
#include <algorithm>

#include "app/StoredTexts.h"
#include "app/TextScrambler.h"
#include "audio/Detek_f.h"
#include "controls/Nahled_f.h"
#include "platform/ErrorBox.h"
#include "platform/Fonts.h"
#include "platform/MessageBoxes.h"
#include "platform/ScreenSaverInhibitor.h"
#include "scene/Stav3D_f.h"
#include "scene/draw/SceneDraw.h"

namespace zorvane {

namespace {

QString FromUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Only an exact first argument counts; case matters.
bool WantsCredits(const QStringList& arguments) {
  return arguments.size() > 1 &&
         (arguments[1] == QLatin1String("autor") || arguments[1] == QLatin1String("/autor"));
}

}  // namespace

TSpecF::TSpecF(const QStringList& arguments)
    : TDXForm(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      DXDraw(new TDXDraw(this)),
      DXTimer(this),
      Timer1(this),
      messages_([this](uint32_t message, WPARAM wParam,
                       LPARAM) { HandleRecorderMessage(message, wParam); },
                this),
      loop_(*DXDraw, DXTimer, *this, surface_, controls_),
      screenSaver_(std::make_unique<ScreenSaverInhibitor>()),
      menuSources_([this](const SoundSources& list) { FillSourceMenu(&list); }),
      sourceWatch_(this),
      watchSources_([this](const SoundSources& list) { SourceWatchAnswered(list); },
                    kSourceWatchTimeout) {
  // Starting capture never waits for the sound server.
  OpenInBackground = true;
  setWindowTitle(QStringLiteral("Zorvane"));
  setFont(PixelFont(QStringLiteral("MS Sans Serif"), 12));
  setFixedSize(kClientWidth, kClientHeight);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(DXDraw);
  DXDraw->setCursor(Qt::CrossCursor);
  DXDraw->setFocusPolicy(Qt::StrongFocus);
  CreatePopupMenu();
  setAcceptDrops(true);

  connect(DXDraw, &TDXDraw::initialized, this, &TSpecF::DXDrawInitialize);
  connect(DXDraw, &TDXDraw::surfaceInitialized, this, &TSpecF::DXDrawInitializeSurface);
  connect(DXDraw, &TDXDraw::surfaceResized, this, &TSpecF::DXDrawResizeSurface);
  connect(DXDraw, &TDXDraw::finalized, this, &TSpecF::DXDrawFinalize);
  // Nothing drawn while the picture is off the screen; the sound may then
  // come in larger pieces too.
  connect(DXDraw, &TDXDraw::exposedChanged, this,
          [this](bool exposed) { SetCaptureRelaxed(!exposed); });
  // Queued: the box's own event loop must not run inside the display's
  // context set-up.
  connect(
      DXDraw, &TDXDraw::initializeFailed, this,
      [](const QString& reason) { zorvane::ShowErrorBox(reason); }, Qt::QueuedConnection);
  connect(DXDraw, &TDXDraw::mousePressed, this, &TSpecF::DXDrawMouseDown);
  connect(DXDraw, &TDXDraw::mouseReleased, this, &TSpecF::DXDrawMouseUp);
  FollowPointer();

  DXTimer.SetInterval(1);
  DXTimer.SetActiveOnly(false);
  DXTimer.SetDisplay(DXDraw);
  connect(&DXTimer, &TDXTimer::timer, this, &TSpecF::DXTimerTimer);
  Timer1.setInterval(kMousePollIntervalMs);
  connect(&Timer1, &QTimer::timeout, this, &TSpecF::Timer1Timer);
  sourceWatch_.setInterval(kSourceWatchIntervalMs);
  connect(&sourceWatch_, &QTimer::timeout, this, &TSpecF::SourceWatchTick);
  loop_.ResumeRecorder = [this] {
    if (Recorder)
      Recorder->SetPaused(false);
  };
  ReadMouse = [this] { return mouse_.Poll(); };

  // Key preview: keys typed anywhere in this window come here first.
  qApp->installEventFilter(this);
  // Boxes shown while this window is on the screen are its dialogs.
  SetBoxOwner(this);
  FormCreate(arguments);
  KeepSettings();
}

void TSpecF::CreatePopupMenu() {
  PMSpecF = new QMenu(this);
  PMSpecF->setObjectName(QStringLiteral("PMSpecF"));
  MePohled = PMSpecF->addAction(QStringLiteral("Pohled"), this, &TSpecF::MePohledClick);
  MeStav3D =
      PMSpecF->addAction(QStringLiteral("Stav 3D vykreslovače"), this, &TSpecF::MeStav3DClick);
  MeDetektor = PMSpecF->addAction(QStringLiteral("Detektor"), this, &TSpecF::MeDetektorClick);
  // The key is the main window's (FormKeyDown); the menu only names it.
  MeVychoziPohled = PMSpecF->addAction(QStringLiteral("Výchozí pohled\tHome"), this,
                                       [this] { NahledF->SetStartView(); });
  PMSpecF->addSeparator();
  MeZdroj = PMSpecF->addMenu(QStringLiteral("Zdroj zvuku"));
  MeZdroj->setObjectName(QStringLiteral("MeZdroj"));
  connect(MeZdroj, &QMenu::aboutToShow, this, &TSpecF::MeZdrojShow);
  MeOtevrit = PMSpecF->addAction(QStringLiteral("Otevřít soubor…"), this, &TSpecF::MeOtevritClick);
  MeStartStop = PMSpecF->addAction(QStringLiteral("Spustit / zastavit záznam"), this,
                                   [this] { TlStartClick(); });
  MeUlozit = PMSpecF->addAction(QStringLiteral("Uložit obrázek…"), this, &TSpecF::MeUlozitClick);
  MeUlozitVideo =
      PMSpecF->addAction(QStringLiteral("Uložit video…"), this, &TSpecF::MeUlozitVideoClick);
  // A video is rendered from a file, so the item is there while one plays.
  MeUlozitVideo->setVisible(false);
  MeZtlumit = PMSpecF->addAction(QStringLiteral("Ztlumit\tT"), this, &TSpecF::MeZtlumitClick);
  MeZtlumit->setCheckable(true);
  CreateOptionItems();
  // One render at a time.
  connect(PMSpecF, &QMenu::aboutToShow, this, [this] {
    MeUlozitVideo->setVisible(input_.IsFile());
    MeUlozitVideo->setEnabled(!VideoSave);
    UpdateFrequencyAxisItem();
  });
}

void TSpecF::FormCreate(const QStringList& arguments) {
  TextKeyBase = kTextKeyBaseValue;
  if (WantsCredits(arguments))
    ShowMessageBox(FromUtf8(UnscrambleText(CreditsText)), QString::fromLatin1(kCreditsCaption),
                   BoxIcon::Information);
  // The frame loop seeded its random numbers from the clock when it was made.
  HeightScale = 1.0f;
  loop_.Motion.TiltSign = 1.0f;
  loop_.Motion.TurnSign = 1.0f;
  LevelGain = 1.0f;
  loop_.BackgroundColor = 0;
  ShowBanner = true;
  UseColors = true;
  ShowColumns = true;  // the sample buffer and the FFT exist since construction

  // The window system chooses the position only when the window is shown:
  // KeepClearOfTheCorner raises it to at least 50, 50 then.

  NahledF = new TNahledF(*this, this);
  Stav3DF = new TStav3DF(*DXDraw, *this, this);
  DetekF = new TDetekF(*this, this);
  NahledF->SetFrameInterval = [this](int ms) { DXTimer.SetInterval(ms); };
  NahledF->StartStop = [this] { TlStartClick(); };
  Stav3DF->SetBackgroundColor = [this](uint32_t colour) { loop_.BackgroundColor = colour; };
  Stav3DF->SetShowFPS = [this](bool shown) { loop_.ShowFPS = shown; };
  Stav3DF->FormKeyDown = [this](int key, Qt::KeyboardModifiers shift) { FormKeyDown(key, shift); };

  ResetHistory();
  SetGridSize(24, 24);
  DXDraw->Initialize();
}

void TSpecF::KeepClearOfTheCorner() {
  if (placed_)
    return;
  placed_ = true;
  // Moving the window before it is shown would make its position a
  // user-specified one, which the window manager then keeps.
  QPoint topLeft = pos();
  topLeft.setX(std::max(topLeft.x(), kMinEdge));
  topLeft.setY(std::max(topLeft.y(), kMinEdge));
  if (topLeft != pos())
    move(topLeft);
  PlaceViewWindow();
}

void TSpecF::PlaceViewWindow() {
  NahledF->move(x() - kViewWindowOffset, y() - kViewWindowOffset);
}

TSpecF::~TSpecF() {
  FormDestroy();
}

void TSpecF::FormDestroy() {
  qApp->removeEventFilter(this);
  SetBoxOwner(nullptr);
  hide();  // a window that ends without closing (a test, a logout) goes out of sight first
  DXTimer.SetEnabled(false);
  StopSourceWatch();
  // A way out without FormClose (a logout, a signal) still closes the
  // recorder before the buffer it writes into goes.
  StopCapture();
  DXDraw->Finalize();
  Timer1.stop();
  surface_.SurfacePlane.reset();
  SpectrumFFT.reset();
  SampleBuffer.reset();
  // The tool windows hold references to this window's state and display.
  delete NahledF;
  delete Stav3DF;
  delete DetekF;
  NahledF = nullptr;
  Stav3DF = nullptr;
  DetekF = nullptr;
  delete DXDraw;
  DXDraw = nullptr;
}

void TSpecF::closeEvent(QCloseEvent* event) {
  FormClose();
  event->accept();
  emit closed();
}

void TSpecF::FormClose() {
  StopSourceWatch();
  StopCapture();
  screenSaver_->SetInhibited(false);
}

void TSpecF::DXDrawInitialize() {
  // A right click on the full-screen display opens no menu.
  DXDraw->SetPopupMenu(DXDraw->FullScreen() ? nullptr : PMSpecF);
}

void TSpecF::DXDrawInitializeSurface() {
  D3DDevice& device = *DXDraw->Device();
  ApplyViewport(device);
  Stav3DF->ApplyStates();
  if (ApplyLight(device) != D3D_OK) {
    // Shown after the display's set-up, whose context must not run a nested
    // event loop.
    QMetaObject::invokeMethod(
        this,
        [] {
          ShowMessageBox(QString::fromLatin1(kLightErrorText), ApplicationTitle(), BoxIcon::None);
        },
        Qt::QueuedConnection);
  }
  ApplyProjection(device, 1.0);
  if (!Recorder)
    TlStartClick();
  if (Recorder)
    Recorder->SetWindow(WindowHandle());
  else
    Timer1.start();
}

void TSpecF::DXDrawResizeSurface() {
  // Only what follows the surface's size: the rest of the initialisation
  // (states, light, capture) stays as it is.
  D3DDevice& device = *DXDraw->Device();
  ApplyViewport(device);
  ApplyProjection(device, 1.0);
}

void TSpecF::DXDrawFinalize() {
  if (Recorder)
    Recorder->SetPaused(true);
  Timer1.stop();
  if (Recorder)
    Recorder->DetachWindow();
}

HWND TSpecF::WindowHandle() const {
  return messages_.Handle();
}

void TSpecF::SetMousePollTimer(bool enabled) {
  if (enabled)
    Timer1.start();
  else
    Timer1.stop();
}

void TSpecF::UncheckFreezeBox() {
  NahledF->ChZmrazit->setChecked(false);
  Frozen = false;  // also when the box was already clear (toggled does not fire)
}

void TSpecF::ShowErrorBox(const std::string& caption, const std::string& text,
                          const std::string& reason) {
  // Queued: the capture starts inside the display's set-up, which must not
  // run the box's nested event loop.
  QMetaObject::invokeMethod(
      this,
      [caption, text, reason] {
        ShowMessageBox(FromUtf8(text), FromUtf8(caption), BoxIcon::Error, FromUtf8(reason));
      },
      Qt::QueuedConnection);
}

void TSpecF::SelectPrimitiveType() {
  if (Stav3DF)
    Stav3DF->RGObjectClick();
}

}  // namespace zorvane
