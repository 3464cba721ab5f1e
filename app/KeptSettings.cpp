// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/KeptSettings.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QSlider>
#include <QStandardPaths>
#include <QStringDecoder>
#include <algorithm>

#include "base/PrintableText.h"
#include "controls/KnobX.h"
#include "controls/RadioGroup.h"

namespace zorvane {

namespace {

// A whole number from `low` to `high`, as the file holds it.
bool ParseWithin(const QString& text, int low, int high, int& value) {
  // toInt clears ok for text that is no number and for one too large for an int, so overflow is
  // refused like a word. The caller may use value only when this returns true.
  bool ok = false;
  value = text.trimmed().toInt(&ok);
  return ok && value >= low && value <= high;
}

// The printable form of a value from the file, for a line on a terminal:
// its first 40 characters, control characters escaped.
std::string Shown(const QString& text) {
  // Cut before escaping, so the printed form can be longer than 40 characters when it holds
  // control characters.
  std::string shown = PrintableText(text.left(40).toStdString());
  if (text.size() > 40)
    shown += "…";
  return shown;
}

// A settings file is UTF-8 text of a few kilobytes; anything else (a
// binary, a file cut into by a crash) is damaged, whatever of it QSettings
// could parse.
bool LooksLikeText(const QString& path) {
  // 1 << 20 is 1,048,576 bytes. The size is tested before readAll, so a huge file is not loaded
  // into memory.
  constexpr qint64 kMostBytes = 1 << 20;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly) || file.size() > kMostBytes)
    return false;
  const QByteArray bytes = file.readAll();
  // Tested separately because a zero byte is valid UTF-8 and the decoder would let it pass.
  if (bytes.contains('\0'))
    return false;
  QStringDecoder decoder(QStringDecoder::Utf8);
  // The decoder works only when its result is converted to a QString, so this line has to run
  // before hasError can tell anything, though the text itself is not used.
  const QString text = decoder(bytes);
  return !decoder.hasError();
}

}  // namespace

// Overwrites whatever startValue the entry came with. Entries must be added before Load runs, or
// the loaded values would become the start values.
void KeptSettings::Add(Entry entry) {
  entry.startValue = entry.read();
  entries_.push_back(std::move(entry));
}

// Both functions are copied into the entry's lambdas, so they and what they point to must stay
// usable as long as the entry. Reading ignores case and outer spaces: " TRUE " is accepted, "1" or
// "yes" is not.
KeptSettings::Entry KeptSettings::Flag(const QString& key, std::function<bool()> read,
                                       std::function<void(bool)> apply) {
  return {key,
          [read] { return read() ? QStringLiteral("true") : QStringLiteral("false"); },
          [apply](const QString& text) {
            const QString value = text.trimmed().toLower();
            if (value != QLatin1String("true") && value != QLatin1String("false"))
              return false;
            apply(value == QLatin1String("true"));
            return true;
          },
          {}};
}

// The range is asked for at every apply and not stored, so a control whose limits change later is
// checked against its limits of that moment.
KeptSettings::Entry KeptSettings::Number(const QString& key, std::function<int()> read,
                                         std::function<std::pair<int, int>()> range,
                                         std::function<void(int)> apply) {
  return {key,
          [read] { return QString::number(read()); },
          [range, apply](const QString& text) {
            const auto [low, high] = range();
            int value = 0;
            if (!ParseWithin(text, low, high, value))
              return false;
            apply(value);
            return true;
          },
          {}};
}

// The entries capture plain pointers to the controls, so the window's children must outlive this
// object's use of Load, Save and RestoreStart. The search is recursive and takes in controls
// nested in panels.
void KeptSettings::AddControls(QWidget& window, const std::vector<const QWidget*>& leftOut) {
  const QString group = window.objectName() + QLatin1Char('/');
  const auto kept = [&](const QWidget* control) {
    return std::find(leftOut.begin(), leftOut.end(), control) == leftOut.end();
  };
  for (QWidget* child : window.findChildren<QWidget*>()) {
    // Without an object name the key would be just the group and a slash, the same for every
    // nameless control.
    if (!kept(child) || child->objectName().isEmpty())
      continue;
    const QString key = group + child->objectName();
    if (auto* box = qobject_cast<QCheckBox*>(child)) {
      Add(Flag(
          key, [box] { return box->isChecked(); }, [box](bool on) { box->setChecked(on); }));
    } else if (auto* knob = qobject_cast<TKnobX*>(child)) {
      Add(Number(
          key, [knob] { return knob->Value(); },
          [knob] {
            return std::pair{knob->DolniMez(), knob->HorniMez()};
          },
          [knob](int value) { knob->setValue(value); }));
    } else if (auto* radio = qobject_cast<TRadioGroup*>(child)) {
      // Three items allow the indexes 0 to 2. A group without items has the range 0 to -1, which
      // no value satisfies.
      Add(Number(
          key, [radio] { return radio->ItemIndex(); },
          [radio] {
            return std::pair{0, static_cast<int>(radio->Items().size()) - 1};
          },
          [radio](int value) { radio->setItemIndex(value); }));
    } else if (auto* slider = qobject_cast<QSlider*>(child)) {
      Add(Number(
          key, [slider] { return slider->value(); },
          [slider] {
            return std::pair{slider->minimum(), slider->maximum()};
          },
          [slider](int value) { slider->setValue(value); }));
    }
  }
}

// The result tells only whether something exists at the path: it is true even when reading fails
// or entries are refused, and those cases are told through `say`.
bool KeptSettings::Load(const QString& path,
                        const std::function<void(const std::string&)>& say) const {
  const QFileInfo info(path);
  if (!info.exists())
    return false;
  const std::string where = PrintableText(QDir::toNativeSeparators(path).toStdString());
  if (!info.isFile() || !info.isReadable()) {
    say("cannot read the settings in " + where + "; the start settings stay");
    return true;
  }
  QSettings file(path, QSettings::IniFormat);
  if (file.status() == QSettings::AccessError) {
    say("cannot read the settings in " + where + "; the start settings stay");
    return true;
  }
  // Loading goes on after this message, so entries that QSettings could still parse are applied.
  if (file.status() == QSettings::FormatError || !LooksLikeText(path))
    say("the settings file " + where + " is damaged; what could not be read stays as at start");
  // Driven by the entries, not by the file: unknown keys in the file are passed over, and an entry
  // missing from it leaves its control as it is.
  for (const Entry& entry : entries_) {
    if (!file.contains(entry.key))
      continue;
    const QVariant value = file.value(entry.key);
    // A key given a list or a group in place of one value is no value either.
    const QString text = value.typeId() == QMetaType::QString ? value.toString() : QString();
    if (value.typeId() != QMetaType::QString || !entry.apply(text)) {
      say("the setting " + entry.key.toStdString() + " in " + where + " has no usable value ('" +
          Shown(text) + "'); it stays as at start");
      // Put back explicitly, since the control may have been moved from its start value before
      // this load.
      entry.apply(entry.startValue);
    }
  }
  return true;
}

// `reason` is written only when the result is false.
bool KeptSettings::Save(const QString& path, QString& reason) const {
  const QFileInfo info(path);
  if (!QDir().mkpath(info.absolutePath())) {
    reason = QStringLiteral("složku %1 nelze vytvořit")
                 .arg(QDir::toNativeSeparators(info.absolutePath()));
    return false;
  }
  QSettings file(path, QSettings::IniFormat);
  // Drops every key already in the file, so keys that belong to no entry are not carried over.
  file.clear();
  for (const Entry& entry : entries_)
    file.setValue(entry.key, entry.read());
  // Forces the write now; otherwise a failure would not yet show in status.
  file.sync();
  if (file.status() != QSettings::NoError) {
    reason = QStringLiteral("soubor %1 nelze zapsat").arg(QDir::toNativeSeparators(path));
    return false;
  }
  return true;
}

// Goes through apply in the order of adding, so the controls' own handlers run as they do in Load.
void KeptSettings::RestoreStart() const {
  for (const Entry& entry : entries_)
    entry.apply(entry.startValue);
}

QString KeptSettings::DefaultPath() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/zorvane/zorvane.conf");
}

}  // namespace zorvane
