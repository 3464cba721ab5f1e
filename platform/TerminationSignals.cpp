// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/TerminationSignals.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <array>
#include <cerrno>
#include <csignal>
#include <stdexcept>

namespace zorvane {

namespace {

constexpr std::array<int, 3> kSignals = {SIGTERM, SIGINT, SIGHUP};

// The handler may only do async-signal-safe work: it writes the signal number
// into one end of a socket pair, and the GUI thread reads the other.
int writeEnd = -1;
int readEnd = -1;
struct sigaction previous[kSignals.size()];

void OnSignal(int number) {
  const int saved = errno;
  const auto byte = static_cast<unsigned char>(number);
  [[maybe_unused]] const ssize_t written = ::write(writeEnd, &byte, 1);
  errno = saved;
}

}  // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
  if (writeEnd != -1)
    throw std::logic_error("TerminationSignals exists already");
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, ends) != 0)
    throw std::runtime_error("cannot create the signal socket pair");
  writeEnd = ends[0];
  readEnd = ends[1];

  notifier_ = std::make_unique<QSocketNotifier>(readEnd, QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, &TerminationSignals::ReadPending);

  struct sigaction action = {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (size_t i = 0; i < kSignals.size(); ++i)
    sigaction(kSignals[i], &action, &previous[i]);
}

TerminationSignals::~TerminationSignals() {
  for (size_t i = 0; i < kSignals.size(); ++i)
    sigaction(kSignals[i], &previous[i], nullptr);
  notifier_.reset();
  ::close(writeEnd);
  ::close(readEnd);
  writeEnd = readEnd = -1;
}

void TerminationSignals::ReadPending() {
  unsigned char numbers[16];
  ssize_t count;
  while ((count = ::read(readEnd, numbers, sizeof numbers)) > 0) {
    for (ssize_t i = 0; i < count; ++i) {
      requested_ = true;
      // A box's own event loop would hold everything up until the user
      // answers it.
      if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
        box->reject();
      Q_EMIT terminationRequested(numbers[i]);
    }
  }
}

}  // namespace zorvane
