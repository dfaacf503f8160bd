/*
 * Forwards each call unchanged to X11Pointer or the free function ClearIconicHint, adding no state
 * or checks.
 */
#include "platform/linux/X11WindowSystem.h"

#include "platform/linux/WindowHints.h"
#include "platform/linux/X11Pointer.h"

namespace dialmera {

bool X11WindowSystem::LeftButtonDown() {
    return X11Pointer::LeftButtonDown();
}

void X11WindowSystem::CancelMoveResize(QWindow* window) {
    X11Pointer::CancelMoveResize(window);
}

void X11WindowSystem::KeepFocusThroughGrabs(bool on) {
    X11Pointer::KeepFocusThroughGrabs(on);
}

void X11WindowSystem::ClearIconicHint(QWidget* window) {
    // Without the namespace qualifier the name would find this method itself and recurse without
    // end.
    dialmera::ClearIconicHint(window);
}

} // namespace dialmera
