// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/video/VideoSaveJob.h"

#include <QFile>
#include <QWidget>

#include "app/video/VideoRender.h"

namespace zorvane {

VideoSaveJob::VideoSaveJob(const RenderOptions& options, std::shared_ptr<SharedSoundFile> input,
                           QWidget* parent)
    : QObject(parent),
      options_(options),
      render_(std::make_unique<VideoRender>(options, std::move(input))) {
  dialog_ = new QProgressDialog(QStringLiteral("Ukládám video…"), QStringLiteral("Zrušit"), 0,
                                static_cast<int>(render_->FrameCount()), parent);
  dialog_->setWindowTitle(QStringLiteral("Uložit video"));
  dialog_->setWindowModality(Qt::WindowModal);
  dialog_->setMinimumDuration(0);
  dialog_->setAutoClose(false);
  dialog_->setAutoReset(false);
  dialog_->setValue(0);
  dialog_->show();
  connect(dialog_, &QProgressDialog::canceled, this, [this] { End(false, {}); });
  steps_.setInterval(0);
  connect(&steps_, &QTimer::timeout, this, &VideoSaveJob::StepOnce);
  steps_.start();
}

VideoSaveJob::~VideoSaveJob() {
  // Gone with its window before the end (the window closed): as cancelled.
  if (!ended_) {
    ended_ = true;
    steps_.stop();
    try {
      render_->Finish();
    } catch (const VideoError&) {
    }
    render_.reset();
    QFile::remove(QFile::decodeName(options_.output.c_str()));
  }
  if (dialog_)
    dialog_->deleteLater();
}

int64_t VideoSaveJob::FrameCount() const {
  return render_->FrameCount();
}

void VideoSaveJob::StepOnce() {
  if (ended_)
    return;
  // The button, Escape and closing the dialog emit canceled; cancel() from
  // code only sets the flag.
  if (!dialog_ || dialog_->wasCanceled()) {
    End(false, {});
    return;
  }
  try {
    const bool more = render_->Step(kFramesPerStep);
    if (dialog_)
      dialog_->setValue(static_cast<int>(render_->FramesDone()));
    if (!more) {
      render_->Finish();
      End(true, {});
    }
  } catch (const VideoError& error) {
    End(false, QString::fromUtf8(error.what()));
  }
}

void VideoSaveJob::End(bool written, const QString& error) {
  if (ended_)
    return;
  ended_ = true;
  steps_.stop();
  if (!written) {
    // What was written of a cancelled or failed render is no video anyone
    // asked for.
    try {
      render_->Finish();
    } catch (const VideoError&) {
    }
    QFile::remove(QFile::decodeName(options_.output.c_str()));
  }
  render_.reset();
  if (dialog_)
    dialog_->hide();
  emit finished(written, error);
  deleteLater();
}

}  // namespace zorvane
