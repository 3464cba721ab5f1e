// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// "Uložit video…" in the main window: one render of the file in use with the
// window's settings, drawn in short steps on the GUI thread (a few frames
// per event-loop turn, while the encoder works on its own thread), so the
// window keeps drawing its live picture and answering; a progress dialog
// shows how far it is and can cancel it. The file of a render cancelled, or
// cut short by the window closing, is removed; a failure is reported by
// `finished`.
//
// GUI thread only.

#include <QObject>
#include <QPointer>
#include <QProgressDialog>
#include <QTimer>
#include <memory>

#include "app/video/RenderOptions.h"

class QWidget;

namespace zorvane {

class SharedSoundFile;
class VideoRender;

class VideoSaveJob : public QObject {
  Q_OBJECT

 public:
  static constexpr int kFramesPerStep = 2;

  // Starts the render at once, of `input` (the recording CheckRenderFiles
  // opened, so it is not opened again) or else of options.input; throws
  // VideoError when it cannot start.
  VideoSaveJob(const RenderOptions& options, std::shared_ptr<SharedSoundFile> input,
               QWidget* parent);
  ~VideoSaveJob() override;

  QProgressDialog* Dialog() const { return dialog_; }
  int64_t FrameCount() const;

 signals:
  // The render has ended: written (the whole recording), cancelled, or
  // failed with `error`. The job deletes itself afterwards.
  void finished(bool written, const QString& error);

 private:
  void StepOnce();
  void End(bool written, const QString& error);

  RenderOptions options_;
  std::unique_ptr<VideoRender> render_;
  QPointer<QProgressDialog> dialog_;
  QTimer steps_;
  bool ended_ = false;
};

}  // namespace zorvane
