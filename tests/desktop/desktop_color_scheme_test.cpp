// The desktop colour scheme as read from a fake desktop portal on a private bus.
#include "desktop/desktop_color_scheme.h"
#include "test_helpers.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>

namespace {

using namespace corvalin::desktop;
using testing_support::waitFor;

constexpr const char* kPath = "/org/freedesktop/portal/desktop";
// The same name is spelled out in Q_CLASSINFO below. The two must agree, or Read and the change
// signal would belong to different interfaces.
constexpr const char* kInterface = "org.freedesktop.portal.Settings";

// The portal's settings interface, answering the colour scheme it holds (wrapped twice in
// variants, as the portal's older "Read" does).
class FakePortalSettings : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    uint colorScheme = 1;

public slots:
    QDBusVariant Read(const QString& group, const QString& key) {
        if (group != "org.freedesktop.appearance" || key != "color-scheme")
            return {};
        // The slot's return type is already one variant on the bus, and the QDBusVariant inside it
        // makes the second.
        return QDBusVariant(QVariant::fromValue(QDBusVariant(colorScheme)));
    }
};

class DesktopColorSchemeTest : public testing::Test {
protected:
    void SetUp() override {
        // The daemon prints its address as its first line, and both connections need it, so setup
        // waits for that line. A machine without dbus-daemon skips the tests instead of failing
        // them.
        daemon.start("dbus-daemon", {"--session", "--nofork", "--print-address"});
        if (!daemon.waitForStarted(5000) || !waitFor([&] { return daemon.canReadLine(); }))
            GTEST_SKIP() << "no dbus-daemon";
        address = QString::fromUtf8(daemon.readLine()).trimmed();
        portal =
            std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, "portal"));
        ASSERT_TRUE(portal->isConnected());
        ASSERT_TRUE(portal->registerService("org.freedesktop.portal.Desktop"));
        // Exporting the slots is what makes Read callable from the bus.
        ASSERT_TRUE(portal->registerObject(kPath, &settings, QDBusConnection::ExportAllSlots));
    }

    void TearDown() override {
        // Qt keeps connections by name, so dropping the handle does not close one. Without the two
        // disconnects, the next test would ask for the same names and get connections to a daemon
        // that has ended.
        portal.reset();
        QDBusConnection::disconnectFromBus("portal");
        QDBusConnection::disconnectFromBus("client");
        if (daemon.state() != QProcess::NotRunning) {
            daemon.terminate();
            daemon.waitForFinished(5000);
        }
    }

    // Sends the signal without touching settings.colorScheme, which stays 1. A listener that
    // reports another value must have taken it from the signal, not from a second Read. The value
    // is wrapped once here, unlike Read's answer.
    void announce(uint value) {
        QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, "SettingChanged");
        signal << QString("org.freedesktop.appearance") << QString("color-scheme")
               << QVariant::fromValue(QDBusVariant(value));
        portal->send(signal);
    }

    QProcess daemon;
    QString address;
    FakePortalSettings settings;
    std::unique_ptr<QDBusConnection> portal;
};

TEST_F(DesktopColorSchemeTest, ReadsThePreferenceAndFollowsItsChanges) {
    DesktopColorScheme scheme(QDBusConnection::connectToBus(address, "client"), nullptr);
    std::vector<std::optional<ColorSchemePreference>> seen;
    // Connected before start(), so the first report cannot be missed.
    QObject::connect(&scheme, &DesktopColorScheme::changed,
                     [&](std::optional<ColorSchemePreference> p) { seen.push_back(p); });
    scheme.start();
    ASSERT_TRUE(waitFor([&] { return seen.size() == 1; }));
    EXPECT_EQ(seen[0], ColorSchemePreference::PreferDark);

    announce(2);
    ASSERT_TRUE(waitFor([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen[1], ColorSchemePreference::PreferLight);

    announce(9); // a value the portal does not define is unreadable
    ASSERT_TRUE(waitFor([&] { return seen.size() == 3; }));
    EXPECT_EQ(seen[2], std::nullopt);
}

TEST_F(DesktopColorSchemeTest, WithoutAPortalNothingIsReported) {
    // The object stays registered, but nobody owns the service name any more, so calls to that
    // name find no one.
    portal->unregisterService("org.freedesktop.portal.Desktop");
    DesktopColorScheme scheme(QDBusConnection::connectToBus(address, "client"), nullptr);
    int reports = 0;
    QObject::connect(&scheme, &DesktopColorScheme::changed, [&] { ++reports; });
    scheme.start();
    // Absence can't be waited for, so the event loop runs for 300 ms to let a late report arrive
    // and be counted.
    testing_support::drainEvents(std::chrono::milliseconds(300));
    EXPECT_EQ(reports, 0);
}

} // namespace

#include "desktop_color_scheme_test.moc"
