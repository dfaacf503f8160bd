/*
 * Owns one fake of each service together with a Services that refers to them, so what a test sets
 * on a fake is what the windows meet through Svc.
 */
#pragma once

#include "platform/Services.h"
#include "platform/fake/FakeAutostart.h"
#include "platform/fake/FakeClock.h"
#include "platform/fake/FakeDesktop.h"
#include "platform/fake/FakeDialogs.h"
#include "platform/fake/FakeInstanceGuard.h"
#include "platform/fake/FakeLinkCounters.h"
#include "platform/fake/FakeNotifications.h"
#include "platform/fake/FakeProbe.h"
#include "platform/fake/FakeTrayIcon.h"
#include "platform/fake/FakeWindowSystem.h"

namespace dialmera {

// Every platform service as a fake, for windows built in tests, benchmarks and screenshots.
struct FakeServices {
    FakeServices() = default;
    // The references in a copied Svc would still lead to the fakes of the object it was copied
    // from.
    FakeServices(const FakeServices&) = delete;
    FakeServices& operator=(const FakeServices&) = delete;

    FakeClock Clock;
    FakeProbe Probe;
    FakeDialogs Dialogs;
    FakeDesktop Desktop;
    FakeTrayIcon Tray;
    FakeAutostart Autostart;
    FakeNotifications Notifications;
    FakeWindowSystem Windowing;
    FakeInstanceGuard Guard;
    FakeLinkCounters Counters;
    // Bound by position: the order must match the fields of Services.
    Services Svc{Clock, Probe, Dialogs, Desktop, Tray, Autostart, Notifications, Windowing, Guard, Counters};
};

} // namespace dialmera
