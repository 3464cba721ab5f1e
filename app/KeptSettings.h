// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The settings a user keeps between runs: a list of entries, each a key of
// the settings file and the control it belongs to. Saving writes every
// entry's value; loading applies each value found through its control, as a
// user's click would be (the control raises its own handler); restoring
// sets every control back to the value it had when the list was made.
//
// The file is an INI file written through QSettings, which writes it whole
// (a new file moved into place) under a lock file, so two copies saving at
// once leave one whole file. A file that cannot be read, or an entry whose
// value is no value of its control (not a number, out of range), leaves
// that control at its start value and says so in one line through `say`.
//
// GUI thread only (the controls are widgets).

#include <QString>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class QWidget;

namespace zorvane {

class KeptSettings {
 public:
  struct Entry {
    QString key;                                // "TNahledF/KnobB1"
    std::function<QString()> read;              // the control's value now
    std::function<bool(const QString&)> apply;  // false: not a value of the control
    QString startValue;                         // filled in by Add
  };

  // `entry` with the control's value now as its start value.
  void Add(Entry entry);
  // Every knob, check box, radio group and track bar among `window`'s
  // children, under the group `window`'s object name, except `leftOut`.
  void AddControls(QWidget& window, const std::vector<const QWidget*>& leftOut = {});
  // An entry for a control that holds a flag.
  static Entry Flag(const QString& key, std::function<bool()> read,
                    std::function<void(bool)> apply);
  // An entry for a control that holds a whole number within `range`
  // (lowest, highest), as the control has it when the value is applied.
  static Entry Number(const QString& key, std::function<int()> read,
                      std::function<std::pair<int, int>()> range, std::function<void(int)> apply);

  // Applies every entry found in the file at `path`; a missing file changes
  // nothing. Returns whether the file was there.
  bool Load(const QString& path, const std::function<void(const std::string&)>& say) const;
  // Writes every entry to `path`, making its folder; false with the reason.
  bool Save(const QString& path, QString& reason) const;
  // Every control back to its start value.
  void RestoreStart() const;

  const std::vector<Entry>& Entries() const { return entries_; }

  // $XDG_CONFIG_HOME/zorvane/zorvane.conf (~/.config without it).
  static QString DefaultPath();

 private:
  std::vector<Entry> entries_;
};

}  // namespace zorvane
