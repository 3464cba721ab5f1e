// SPDX-License-Identifier: GPL-3.0-or-later
// The screen-saver inhibit over a private session bus (its own dbus-daemon):
// a stand-in ScreenSaver service on the bus records the calls; the inhibitor
// asks once, hands the cookie back when released, and does nothing while the
// bus has no such service.

#include <gtest/gtest.h>
#include <sys/prctl.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QTest>
#include <csignal>
#include <memory>

#include "platform/ScreenSaverInhibitor.h"

namespace zorvane {
namespace {

// The desktop's side of the call, as a test double on the private bus.
class ScreenSaverService : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

 public:
  QStringList applications;
  QList<uint> released;

 public Q_SLOTS:
  Q_SCRIPTABLE uint Inhibit(const QString& application, const QString& reason) {
    EXPECT_FALSE(reason.isEmpty());
    applications << application;
    return 40u + static_cast<uint>(applications.size());
  }
  Q_SCRIPTABLE void UnInhibit(uint cookie) { released << cookie; }
};

// One private bus for the whole run, set as this process's session bus
// before anything connects to it.
class PrivateBus : public ::testing::Environment {
 public:
  void SetUp() override {
    // The daemon dies with this test however it ends.
    daemon_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    daemon_.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--session"), QStringLiteral("--nofork"),
                   QStringLiteral("--print-address")});
    ASSERT_TRUE(daemon_.waitForStarted(5000));
    ASSERT_TRUE(daemon_.waitForReadyRead(5000));
    const QByteArray address = daemon_.readLine().trimmed();
    ASSERT_FALSE(address.isEmpty());
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    app_ = std::make_unique<QCoreApplication>(argc_, argv_);
  }
  void TearDown() override {
    app_.reset();
    daemon_.kill();
    daemon_.waitForFinished(5000);
  }

 private:
  QProcess daemon_;
  int argc_ = 1;
  char name_[16] = "zorvane-test";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QCoreApplication> app_;
};

[[maybe_unused]] ::testing::Environment* const kBus =
    ::testing::AddGlobalTestEnvironment(new PrivateBus);

TEST(ScreenSaverInhibitor, WithoutTheServiceNothingHappens) {
  ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
  ScreenSaverInhibitor inhibitor;
  inhibitor.SetInhibited(true);
  QTest::qWait(300);
  EXPECT_TRUE(inhibitor.Inhibited());
  EXPECT_FALSE(inhibitor.Cookie().has_value());
  inhibitor.SetInhibited(false);
}

TEST(ScreenSaverInhibitor, AsksOnceAndHandsTheCookieBack) {
  // The service on its own connection, as the desktop runs it.
  QDBusConnection desktop =
      QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("desktop"));
  ASSERT_TRUE(desktop.isConnected());
  ScreenSaverService service;
  ASSERT_TRUE(desktop.registerObject(QString::fromLatin1(ScreenSaverInhibitor::kPath), &service,
                                     QDBusConnection::ExportScriptableSlots));
  ASSERT_TRUE(desktop.registerService(QString::fromLatin1(ScreenSaverInhibitor::kService)));

  {
    ScreenSaverInhibitor inhibitor;
    inhibitor.SetInhibited(true);
    inhibitor.SetInhibited(true);  // the same wish again asks nothing
    ASSERT_TRUE(QTest::qWaitFor([&] { return inhibitor.Cookie().has_value(); }, 5000));
    EXPECT_EQ(service.applications, QStringList{QStringLiteral("Zorvane")});
    EXPECT_EQ(*inhibitor.Cookie(), 41u);

    inhibitor.SetInhibited(false);
    EXPECT_FALSE(inhibitor.Cookie().has_value());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !service.released.isEmpty(); }, 5000));
    EXPECT_EQ(service.released, QList<uint>{41u});

    // Asked again and then destroyed while holding: the cookie goes back.
    inhibitor.SetInhibited(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return inhibitor.Cookie().has_value(); }, 5000));
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return service.released.size() == 2; }, 5000));
  EXPECT_EQ(service.released.back(), 42u);
  desktop.unregisterService(QString::fromLatin1(ScreenSaverInhibitor::kService));
  QDBusConnection::disconnectFromBus(QStringLiteral("desktop"));
}

}  // namespace
}  // namespace zorvane

#include "screen_saver_test.moc"
