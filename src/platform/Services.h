#pragma once

#include "platform/Autostart.h"
#include "platform/Clock.h"
#include "platform/ConnectionProbe.h"
#include "platform/Desktop.h"
#include "platform/Dialogs.h"
#include "platform/InstanceGuard.h"
#include "platform/LinkCounters.h"
#include "platform/Notifications.h"
#include "platform/TrayIcon.h"
#include "platform/WindowSystem.h"

namespace dialmera {

// The platform services the windows use, real in the program and fakes in tests.
struct Services {
    Clock& clock;
    ConnectionProbe& probe;
    Dialogs& dialogs;
    Desktop& desktop;
    TrayIcon& tray;
    Autostart& autostart;
    Notifications& notifications;
    WindowSystem& windowSystem;
    InstanceGuard& instanceGuard;
    LinkCounters& counters;
};

} // namespace dialmera
