// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/DisplayCheck.h"

#include <QString>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "base/PrintableText.h"

namespace zorvane {

namespace {

bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

// The guard's state; only the main thread creates the application.
struct HeldMessage {
  QtMsgType type;
  const char* file;  // Qt's own string literals, like the function's name
  int line;
  const char* function;
  std::string category;
  QString text;
};
std::string guardedProgram;
std::vector<HeldMessage> held;

// Qt's platform messages ("qt.qpa.xcb: could not connect to display :9")
// hold the reason; its fatal message only gives up.
void Handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  const std::string category = context.category != nullptr ? context.category : "";
  if (type == QtFatalMsg) {
    std::string reason = "Qt could not start its platform";
    for (const HeldMessage& message : held)
      if (message.category.rfind("qt.qpa", 0) == 0) {
        reason = message.text.toLocal8Bit().toStdString();
        break;
      }
    std::fprintf(stderr, "%s: no display found (%s)\n", guardedProgram.c_str(),
                 PrintableText(reason).c_str());
    std::fflush(stderr);
    std::_Exit(kExitNoDisplay);
  }
  held.push_back({type, context.file, context.line, context.function, category, text});
}

}  // namespace

std::string MissingDisplayReason() {
  if (IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY") || IsSet("QT_QPA_PLATFORM"))
    return {};
  return "neither DISPLAY nor WAYLAND_DISPLAY is set";
}

DisplayFailureGuard::DisplayFailureGuard(std::string program) {
  guardedProgram = std::move(program);
  held.clear();
  previous_ = qInstallMessageHandler(Handle);
}

DisplayFailureGuard::~DisplayFailureGuard() {
  qInstallMessageHandler(previous_);
  for (const HeldMessage& message : held) {
    const QMessageLogContext context(message.file, message.line, message.function,
                                     message.category.c_str());
    qt_message_output(message.type, context, message.text);
  }
  held.clear();
}

}  // namespace zorvane
