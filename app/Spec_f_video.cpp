// SPDX-License-Identifier: GPL-3.0-or-later
// "Uložit video…": the sound file in use rendered to a video with the
// settings the windows show now and at the display's size, through the
// render the command line runs (VideoSaveJob over VideoRender).

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "app/Spec_f.h"
#include "app/video/VideoRender.h"
#include "audio/Detek_f.h"
#include "controls/Nahled_f.h"
#include "controls/TrackBarW.h"
#include "platform/MessageBoxes.h"
#include "scene/Stav3D_f.h"

namespace zorvane {

namespace {

// The nearest even size the video takes, within 320 x 240 .. 3840 x 2160.
int VideoDimension(int pixels, int low, int high) {
  return std::clamp(pixels, low, high) & ~1;
}

// Whether the file in use is read as it comes: standard input, a FIFO. The
// live picture's own playing reads it, so a render's reading would take
// sound from it.
bool IsStreamInUse(const std::string& path) {
  std::error_code error;
  return path == "-" ||
         (std::filesystem::exists(path, error) && !std::filesystem::is_regular_file(path, error));
}

}  // namespace

RenderOptions TSpecF::VideoOptions() const {
  RenderOptions o;
  o.input = input_.IsFile() ? input_.name : std::string();
  o.width = VideoDimension(DXDraw->SurfaceWidth(), kVideoMinWidth, kVideoMaxWidth);
  o.height = VideoDimension(DXDraw->SurfaceHeight(), kVideoMinHeight, kVideoMaxHeight);
  o.grid = GridBands;
  o.surface = ShowSurface;
  o.columns = ShowColumns;
  o.controls = controls_;
  o.colours = UseColors;
  o.startBin = StartBin;
  o.levelShift = DetekF->LiUroven->value();
  o.logAmplitude = LogAmplitude;
  o.logFrequency = LogFrequency;
  o.autoLevel = AutoLevel;
  o.labels = loop_.ShowLabels;
  o.force = true;  // the file dialog has asked before replacing a file
  return o;
}

void TSpecF::MeUlozitVideoClick() {
  if (!input_.IsFile() || VideoSave)
    return;
  // Refused before anything reads it (and before asking for a name).
  if (IsStreamInUse(input_.name)) {
    const std::string reason =
        input_.name == "-"
            ? "cannot render '-': the window plays standard input as it comes, not a file (save "
              "the sound to a file first and open the file)"
            : StreamRenderReason(input_.name);
    ShowMessageBox(QStringLiteral("Video nelze uložit: %1").arg(QString::fromStdString(reason)),
                   ApplicationTitle(), BoxIcon::Error);
    return;
  }
  ReadControls();  // the settings as the windows show them this moment
  QString folder = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
  if (folder.isEmpty() || !QDir(folder).exists())
    folder = QDir::homePath();
  const QString suggested =
      QDir(folder).filePath(QFileInfo(SoundFilePath()).completeBaseName() + QStringLiteral(".mp4"));
  QString path = AskVideoPath
                     ? AskVideoPath(suggested)
                     : QFileDialog::getSaveFileName(this, QStringLiteral("Uložit video"), suggested,
                                                    QStringLiteral("Video (*.mp4 *.mkv *.webm)"));
  if (path.isEmpty())
    return;
  if (!ContainerForPath(QFile::encodeName(path).toStdString()))
    path += QStringLiteral(".mp4");

  RenderOptions options = VideoOptions();
  options.output = QFile::encodeName(path).toStdString();
  auto fail = [this, &path](const std::string& reason) {
    ShowMessageBox(QStringLiteral("Video nelze uložit do %1: %2")
                       .arg(QDir::toNativeSeparators(path), QString::fromStdString(reason)),
                   ApplicationTitle(), BoxIcon::Error);
  };
  // The recording the check opens is the one the render reads.
  std::shared_ptr<SharedSoundFile> input;
  if (const std::string problem = CheckRenderFiles(options, &input); !problem.empty()) {
    fail(problem);
    return;
  }
  try {
    VideoSave = new VideoSaveJob(options, std::move(input), this);
  } catch (const VideoError& error) {
    fail(error.what());
    return;
  }
  connect(VideoSave, &VideoSaveJob::finished, this,
          [this, path](bool /*written*/, const QString& error) {
            VideoSave = nullptr;  // it deletes itself
            if (!error.isEmpty())
              ShowMessageBox(QStringLiteral("Video nelze uložit do %1: %2")
                                 .arg(QDir::toNativeSeparators(path), error),
                             ApplicationTitle(), BoxIcon::Error);
          });
}

}  // namespace zorvane
