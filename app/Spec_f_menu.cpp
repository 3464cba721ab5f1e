// The main window's popup menu beyond the tool windows: the sound source
// submenu, read from the sound server each time it opens, the sound file
// opened from a dialog or dropped on the window, and the picture of the frame
// saved as a PNG.

#include <QActionGroup>
#include <QDateTime>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QMimeData>
#include <QStandardPaths>

#include "app/Spec_f.h"
#include "platform/MessageBoxes.h"
#include "platform/wavein/PulseSources.h"
#include "platform/wavein/SoundFileWaveIn.h"

namespace zorvane {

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
  const bool wav = !SoundFileInUse.isEmpty();
  if (wav) {
    QAction* file = MeZdroj->addAction(QFileInfo(SoundFileInUse).fileName());
    file->setCheckable(true);
    file->setChecked(true);
    group->addAction(file);
  }
  // The default monitor is named by what it stands for, so its own entry
  // carries the check mark.
  const std::string inUse =
      SoundSourceName == kDefaultMonitorName && list ? list->defaultMonitor : SoundSourceName;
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

void TSpecF::ChooseSource(const std::string& name) {
  SoundSourceName = name;
  SoundFileInUse.clear();
  SetWaveInSource(name.empty() ? WaveInSourceFactory{} : PulseSource(name));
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
  QString folder = SoundFileInUse.isEmpty() ? QString() : QFileInfo(SoundFileInUse).absolutePath();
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
  SoundFileInUse = path;
  SetWaveInSource(SoundFileSource(QFile::encodeName(path).toStdString(), LoopFile));
  RestartCapture();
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
  if (Recorder) {
    // What the old recorder reports while it closes (a partial last buffer)
    // is about the source being left; the new one must not get it.
    Recorder->DetachWindow();
    TlStartClick();  // stops
  }
  TlStartClick();  // starts on the new source
}

void TSpecF::MeUlozitClick() {
  // The frame as it is now, before the dialog covers anything.
  const QImage frame = DXDraw->grabFramebuffer();
  QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  if (folder.isEmpty())
    folder = QDir::homePath();
  const QString suggested = QDir(folder).filePath(
      QStringLiteral("zorvane-%1.png")
          .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-HHmmss"))));
  const QString path = AskPicturePath ? AskPicturePath(suggested)
                                      : QFileDialog::getSaveFileName(
                                            this, QStringLiteral("Uložit obrázek"), suggested,
                                            QStringLiteral("Obrázky PNG (*.png)"));
  if (path.isEmpty())
    return;
  if (frame.isNull() || !frame.save(path, "PNG"))
    ShowMessageBox(QStringLiteral("Obrázek nelze uložit do %1").arg(QDir::toNativeSeparators(path)),
                   ApplicationTitle(), BoxIcon::Error);
}

}  // namespace zorvane
