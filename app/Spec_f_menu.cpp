// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's popup menu beyond the tool windows: the sound source
// submenu, read from the sound server each time it opens, the sound file
// opened from a dialog or dropped on the window, heard or muted, and the
// picture of the frame saved as a PNG.

#include <QActionGroup>
#include <QDateTime>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QMimeData>
#include <QSaveFile>
#include <QStandardPaths>

#include "app/Spec_f.h"
#include "platform/MessageBoxes.h"
#include "platform/wavein/PulseSources.h"
#include "platform/wavein/SoundFileWaveIn.h"

namespace zorvane {

namespace {

// A name typed without an ending is meant as a PNG; one ending in a dot
// only lacks the letters.
QString WithPngEnding(const QString& path) {
  if (!QFileInfo(path).suffix().isEmpty())
    return path;
  return path + (path.endsWith(QLatin1Char('.')) ? QStringLiteral("png") : QStringLiteral(".png"));
}

// Writes `frame` to `path` as a PNG, all or nothing: a file already there is
// replaced only once the new one is complete. The system's reason when it
// fails, empty when it worked.
QString SavePng(const QImage& frame, const QString& path) {
  if (frame.isNull())
    return QStringLiteral("the display has no picture");
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly))
    return file.errorString();
  QImageWriter writer(&file, "PNG");
  if (!writer.write(frame)) {
    const QString reason =
        file.error() != QFileDevice::NoError ? file.errorString() : writer.errorString();
    file.cancelWriting();
    return reason;
  }
  if (!file.commit())
    return file.errorString();
  return {};
}

}  // namespace

void TSpecF::MeZdrojShow() {
  // The menu shows at once; the server's sources fill it in when they come.
  FillSourceMenu(nullptr);
  menuSources_.Read();
}

void TSpecF::FillSourceMenu(const SoundSources* list) {
  MeZdroj->clear();
  qDeleteAll(MeZdroj->findChildren<QActionGroup*>(Qt::FindDirectChildrenOnly));
  auto* group = new QActionGroup(MeZdroj);
  group->setExclusive(true);
  // One checkable item per source; choosing it records that source.
  auto add = [&](const QString& caption, const std::string& name, bool inUse) {
    QAction* item = MeZdroj->addAction(caption, this, [this, name] { ChooseSource(name); });
    item->setCheckable(true);
    item->setChecked(inUse);
    item->setData(QString::fromStdString(name));
    group->addAction(item);
  };
  const bool wav = input_.IsFile();
  if (wav) {
    QAction* file = MeZdroj->addAction(QFileInfo(SoundFilePath()).fileName());
    file->setCheckable(true);
    file->setChecked(true);
    group->addAction(file);
  }
  // The default monitor is named by what it stands for, so its own entry
  // carries the check mark.
  const std::string name = ServerName(input_);
  const std::string inUse = name == kDefaultMonitorName && list ? list->defaultMonitor : name;
  add(QStringLiteral("Výchozí vstup"), {}, !wav && inUse.empty());
  if (!list) {
    MeZdroj->addAction(QStringLiteral("Zjišťuji zdroje…"))->setEnabled(false);
    return;
  }
  if (!list->answered) {
    MeZdroj->addAction(QStringLiteral("Zvukový server neodpovídá"))->setEnabled(false);
    return;
  }
  for (const SoundSource& source : list->sources)
    add(QString::fromStdString(source.caption), source.name,
        !wav && !inUse.empty() && source.name == inUse);
}

void TSpecF::UseInput(const SoundInput& input) {
  input_ = input;
  if (input.IsFile()) {
    SetWaveInSource(SoundFileSource(input.name, input.loop, FileOutput));
    return;
  }
  serverInput_ = input;
  // The layer's own default: the server's default input, followed when it
  // changes.
  SetWaveInSource(input.kind == SoundInput::Kind::Default ? WaveInSourceFactory{}
                                                          : PulseSource(ServerName(input)));
}

QString TSpecF::SoundFilePath() const {
  return input_.IsFile() ? QFile::decodeName(input_.name.c_str()) : QString();
}

void TSpecF::ChooseSource(const std::string& name) {
  UseInput(ServerInput(name, input_.loop));
  RestartCapture();
}

namespace {

// The file dialog's filter: the formats people have, then everything.
const QString kSoundFileFilter = QStringLiteral(
    "Zvukové soubory (*.wav *.flac *.ogg *.oga *.opus *.mp3 *.aif *.aiff *.au *.w64 *.caf);;"
    "Všechny soubory (*)");

// The first local file among dropped or dragged URLs; empty when none.
QString DroppedFile(const QMimeData* data) {
  if (!data || !data->hasUrls())
    return {};
  for (const QUrl& url : data->urls())
    if (url.isLocalFile())
      return url.toLocalFile();
  return {};
}

}  // namespace

void TSpecF::MeOtevritClick() {
  // The folder of the file in use, else the user's music.
  const QString playing = SoundFilePath();
  QString folder = playing.isEmpty() ? QString() : QFileInfo(playing).absolutePath();
  if (folder.isEmpty())
    folder = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
  if (folder.isEmpty() || !QDir(folder).exists())
    folder = QDir::homePath();
  const QString path = AskSoundFilePath
                           ? AskSoundFilePath(folder)
                           : QFileDialog::getOpenFileName(this, QStringLiteral("Otevřít soubor"),
                                                          folder, kSoundFileFilter);
  if (!path.isEmpty())
    ChooseSoundFile(path);
}

void TSpecF::ChooseSoundFile(const QString& path) {
  UseInput({SoundInput::Kind::File, QFile::encodeName(path).toStdString(), input_.loop});
  RestartCapture();
}

void TSpecF::MeZtlumitClick() {
  // The item checks itself when clicked; the key toggles the item.
  FileOutput->SetMuted(MeZtlumit->isChecked());
}

void TSpecF::dragEnterEvent(QDragEnterEvent* event) {
  if (!DroppedFile(event->mimeData()).isEmpty())
    event->acceptProposedAction();
}

void TSpecF::dropEvent(QDropEvent* event) {
  const QString path = DroppedFile(event->mimeData());
  if (path.isEmpty())
    return;
  event->acceptProposedAction();
  ChooseSoundFile(path);
}

void TSpecF::RestartCapture() {
  if (Recorder)
    TlStartClick();  // stops, the old recorder's messages detached first
  TlStartClick();    // starts on the new source
}

void TSpecF::MeUlozitClick() {
  // The frame as it is now, before the dialog covers anything.
  const QImage frame = DXDraw->grabFramebuffer();
  QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  // The pictures folder the desktop names may not exist yet.
  if (folder.isEmpty() || !QDir(folder).exists())
    folder = QDir::homePath();
  const QString suggested = QDir(folder).filePath(
      QStringLiteral("zorvane-%1.png")
          .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-HHmmss"))));
  QString path = AskPicturePath ? AskPicturePath(suggested) : AskPicturePathInDialog(suggested);
  if (path.isEmpty())
    return;
  path = WithPngEnding(path);
  const QString reason = SavePng(frame, path);
  if (!reason.isEmpty())
    ShowMessageBox(QStringLiteral("Obrázek nelze uložit do %1:\n%2")
                       .arg(QDir::toNativeSeparators(path), reason),
                   ApplicationTitle(), BoxIcon::Error);
}

QString TSpecF::AskPicturePathInDialog(const QString& suggested) {
  QFileDialog dialog(this, QStringLiteral("Uložit obrázek"), QFileInfo(suggested).path(),
                     QStringLiteral("Obrázky PNG (*.png)"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  // The dialog adds the ending itself before it asks about overwriting.
  dialog.setDefaultSuffix(QStringLiteral("png"));
  dialog.selectFile(QFileInfo(suggested).fileName());
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
    return {};
  return dialog.selectedFiles().constFirst();
}

}  // namespace zorvane
