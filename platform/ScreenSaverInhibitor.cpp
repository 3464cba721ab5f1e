// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ScreenSaverInhibitor.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace zorvane {

namespace {

// The latest wish is kept apart from what the service has granted, because the grant arrives later
// through the event loop. Turning the wish on sends one request, whose reply handler stores the
// cookie and hands it straight back if the wish was withdrawn meanwhile. Turning it off gives back
// a held cookie at once.
QDBusMessage ScreenSaverCall(const char* method) {
  return QDBusMessage::createMethodCall(QString::fromLatin1(ScreenSaverInhibitor::kService),
                                        QString::fromLatin1(ScreenSaverInhibitor::kPath),
                                        QString::fromLatin1(ScreenSaverInhibitor::kService),
                                        QString::fromLatin1(method));
}

}  // namespace

ScreenSaverInhibitor::ScreenSaverInhibitor(QObject* parent) : QObject(parent) {}

ScreenSaverInhibitor::~ScreenSaverInhibitor() {
  wanted_ = false;
  Release();
}

void ScreenSaverInhibitor::SetInhibited(bool inhibited) {
  if (inhibited == wanted_)
    return;
  wanted_ = inhibited;
  if (!wanted_) {
    Release();
    return;
  }
  // On, off and on again before the reply arrives ends here with the request still pending:
  // wanted_ is true again, so that reply's cookie serves and no second Inhibit goes out.
  if (cookie_ || requestPending_)
    return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected())
    return;
  QDBusMessage call = ScreenSaverCall("Inhibit");
  call << QStringLiteral("Zorvane") << QStringLiteral("Showing the sound's spectrum");
  // Asynchronous: a slow or missing service never holds up the window.
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
  requestPending_ = true;
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
    w->deleteLater();
    requestPending_ = false;
    const QDBusPendingReply<uint32_t> reply = *w;
    if (reply.isError())
      return;
    cookie_ = reply.value();
    if (!wanted_)
      Release();  // given up while the request was on its way
  });
}

void ScreenSaverInhibitor::Release() {
  if (!cookie_)
    return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (bus.isConnected()) {
    QDBusMessage call = ScreenSaverCall("UnInhibit");
    call << *cookie_;
    bus.call(call, QDBus::NoBlock);
  }
  // Forgotten even when the bus is gone, so the next SetInhibited(true) sends a new request
  // instead of counting on an old cookie.
  cookie_.reset();
}

}  // namespace zorvane
