// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Holds the desktop's screen saver off while asked to: the freedesktop
// ScreenSaver service's Inhibit on the session bus, UnInhibit when released
// or destroyed. Without a session bus or without the service it silently
// does nothing.
//
// GUI thread only.

#include <QObject>
#include <QString>
#include <cstdint>
#include <optional>

namespace zorvane {

class ScreenSaverInhibitor : public QObject {
 public:
  explicit ScreenSaverInhibitor(QObject* parent = nullptr);
  ~ScreenSaverInhibitor() override;

  // Asks for (true) or gives up (false) the inhibition; repeating the
  // current wish does nothing.
  void SetInhibited(bool inhibited);
  bool Inhibited() const { return wanted_; }
  // The service's cookie while it holds the screen saver off for us.
  std::optional<uint32_t> Cookie() const { return cookie_; }

  static constexpr const char* kService = "org.freedesktop.ScreenSaver";
  static constexpr const char* kPath = "/org/freedesktop/ScreenSaver";

 private:
  void Release();

  bool wanted_ = false;
  bool requestPending_ = false;
  std::optional<uint32_t> cookie_;
};

}  // namespace zorvane
