// SPDX-License-Identifier: GPL-3.0-or-later
// The main window brings capture back by itself: after a source was lost
// while recording and its error box has been closed, the server's source list
// is read again every quarter of a second (off the GUI thread), and capture
// starts on the same source as soon as the server offers it again. A start
// that then fails (the source listed before the server can record from it)
// shows no second box: the watch goes on and the next offer tries again.

#include "app/Spec_f.h"
#include "platform/FreedMemory.h"
#include "platform/MessageBoxes.h"

namespace zorvane {

namespace {

QString FromUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

void TSpecF::ShowSourceLostBox(const std::string& caption, const std::string& text,
                               const std::string& reason) {
  // Queued as every error box is; the watch begins once the user closed it.
  QMetaObject::invokeMethod(
      this,
      [this, caption, text, reason] {
        ShowMessageBox(FromUtf8(text), FromUtf8(caption), BoxIcon::Error, FromUtf8(reason));
        StartSourceWatch();
      },
      Qt::QueuedConnection);
}

bool TSpecF::MayWatchForSource() const {
  // A file does not come back, and capture that already runs needs nothing.
  return !Recorder && !input_.IsFile() && isVisible();
}

void TSpecF::StartSourceWatch() {
  if (!MayWatchForSource())
    return;
  sourceWatch_.start();
  SourceWatchTick();
}

void TSpecF::CaptureNotBackYet() {
  // The next reading a quarter of a second on tries again.
  if (MayWatchForSource())
    sourceWatch_.start();
}

void TSpecF::StopSourceWatch() {
  sourceWatch_.stop();
}

void TSpecF::SourceWatchTick() {
  if (Recorder) {
    StopSourceWatch();  // started meanwhile by the user or the display
    return;
  }
  watchSources_.Read();  // no-op while a reading is under way
}

void TSpecF::SourceWatchAnswered(const SoundSources& list) {
  if (!WatchingForSource())
    return;
  if (Recorder) {
    StopSourceWatch();
    return;
  }
  if (!OffersSource(list, ServerName(input_)))
    return;
  StopSourceWatch();
  // The lost connection's recorder, stream and list readers are gone by now;
  // hand what the allocator kept of them back, so that a server that comes
  // and goes all day does not leave the heap a little larger each time.
  ReturnFreedMemory();
  StartCapture(CaptureStart::ComingBack);
}

}  // namespace zorvane
