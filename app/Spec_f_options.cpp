// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's display options in the popup menu, the frequency axis
// and the automatic level, and the settings a user saves, which the next
// start applies, and restores to their start values.

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QSlider>
#include <cstdio>

#include "app/Spec_f.h"
#include "audio/Detek_f.h"
#include "controls/Nahled_f.h"
#include "controls/TrackBarW.h"
#include "platform/MessageBoxes.h"
#include "scene/Stav3D_f.h"

namespace zorvane {

namespace {

constexpr const char* kSourceKey = "TSpecF/Zdroj";

void SayOnStandardError(const std::string& line) {
  std::fprintf(stderr, "zorvane: %s\n", line.c_str());
}

}  // namespace

void TSpecF::CreateOptionItems() {
  PMSpecF->addSeparator();
  MeFrekvencniOsa = PMSpecF->addAction(QString());
  MeFrekvencniOsa->setCheckable(true);
  connect(MeFrekvencniOsa, &QAction::toggled, this, &TSpecF::MeFrekvencniOsaClick);
  MeAutoUroven = PMSpecF->addAction(QStringLiteral("Automatická úroveň\tU"));
  MeAutoUroven->setCheckable(true);
  connect(MeAutoUroven, &QAction::toggled, this, &TSpecF::MeAutoUrovenClick);
  MePopisky = PMSpecF->addAction(QStringLiteral("Popisky\tI"));
  MePopisky->setCheckable(true);
  connect(MePopisky, &QAction::toggled, this, &TSpecF::MePopiskyClick);
  PMSpecF->addSeparator();
  MeUlozitNastaveni =
      PMSpecF->addAction(QStringLiteral("Uložit nastavení"), this, &TSpecF::MeUlozitNastaveniClick);
  MeObnovitNastaveni = PMSpecF->addAction(QStringLiteral("Obnovit výchozí nastavení"), this,
                                          &TSpecF::MeObnovitNastaveniClick);
  SettingsPath = KeptSettings::DefaultPath();
}

void TSpecF::UpdateFrequencyAxisItem() {
  // From the start frequency, as the detector window names it, to 20 kHz or
  // to the last band's bin.
  const FrequencyAxis axis = AxisInUse();
  const double low = StartBin * kBinWidthHz;
  const double high = LogFrequency ? axis.HighHz() : (StartBin + GridBands - 1) * kBinWidthHz;
  const std::string point = QLocale().decimalPoint().toStdString();
  MeFrekvencniOsa->setText(QStringLiteral("Logaritmická frekvenční osa (%1 – %2)\tO")
                               .arg(QString::fromStdString(FrequencyText(low, point)),
                                    QString::fromStdString(FrequencyText(high, point))));
}

void TSpecF::MeFrekvencniOsaClick(bool on) {
  SetLogFrequency(on);
  UpdateFrequencyAxisItem();
}

void TSpecF::MeAutoUrovenClick(bool on) {
  SetAutoLevel(on);
  // Off, the level is the track bar's again.
  if (!on)
    DetekF->LiUrovenChange();
}

void TSpecF::LevelGainFollowed() {
  DetekF->ShowGain(LevelGain);
}

void TSpecF::KeepSettings() {
  // The item follows the start frequency and the grid as they change.
  connect(DetekF->LiFreq, &QSlider::valueChanged, this, [this] { UpdateFrequencyAxisItem(); });
  DetekF->LevelShiftMoved = [this] { MeAutoUroven->setChecked(false); };
  UpdateFrequencyAxisItem();

  // The freeze is a moment's state, and starting capture clears it anyway.
  settings_.AddControls(*NahledF, {static_cast<const QWidget*>(NahledF->ChZmrazit)});
  settings_.AddControls(*Stav3DF);
  // The track bars before the automatic level, which moving one switches off.
  settings_.AddControls(*DetekF);
  settings_.Add(KeptSettings::Flag(
      QStringLiteral("TSpecF/MeFrekvencniOsa"), [this] { return MeFrekvencniOsa->isChecked(); },
      [this](bool on) { MeFrekvencniOsa->setChecked(on); }));
  settings_.Add(KeptSettings::Flag(
      QStringLiteral("TSpecF/MeZtlumit"), [this] { return MeZtlumit->isChecked(); },
      [this](bool on) {
        if (MeZtlumit->isChecked() != on)
          MeZtlumit->trigger();
      }));
  settings_.Add(KeptSettings::Flag(
      QStringLiteral("TSpecF/MeAutoUroven"), [this] { return MeAutoUroven->isChecked(); },
      [this](bool on) { MeAutoUroven->setChecked(on); }));
  settings_.Add(KeptSettings::Flag(
      QStringLiteral("TSpecF/MePopisky"), [this] { return MePopisky->isChecked(); },
      [this](bool on) { MePopisky->setChecked(on); }));
  // The server's source last in use (never a file, so while one plays, the
  // source before it): taken by the program's start, which records it unless
  // its command line chose another.
  settings_.Add({QString::fromLatin1(kSourceKey),
                 [this] { return QString::fromStdString(SettingsText(serverInput_)); },
                 [this](const QString& text) {
                   SavedSoundSource = InputFromSettingsText(text.toStdString());
                   return SavedSoundSource.has_value();
                 },
                 {}});
  SavedSoundSource.reset();
  settings_.Load(SettingsPath, SayOnStandardError);
  // The start value of the source entry is no choice of the file's.
  if (!QFile::exists(SettingsPath))
    SavedSoundSource.reset();
}

void TSpecF::MeUlozitNastaveniClick() {
  QString reason;
  if (!settings_.Save(SettingsPath, reason))
    ShowMessageBox(QStringLiteral("Nastavení nelze uložit: %1").arg(reason), ApplicationTitle(),
                   BoxIcon::Error);
}

void TSpecF::MeObnovitNastaveniClick() {
  if (QFile::exists(SettingsPath) && !QFile::remove(SettingsPath))
    ShowMessageBox(
        QStringLiteral("Soubor %1 nelze odstranit.").arg(QDir::toNativeSeparators(SettingsPath)),
        ApplicationTitle(), BoxIcon::Error);
  settings_.RestoreStart();
  SavedSoundSource.reset();
  // A server's source other than the default input goes back to it; a
  // sound file that plays goes on playing.
  if (!input_.IsFile() && input_.kind != SoundInput::Kind::Default)
    ChooseSource({});
}

}  // namespace zorvane
