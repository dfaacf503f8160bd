#pragma once

#include "platform/WindowSystem.h"

namespace dialmera {

// The window system as the X server tells it (X11Pointer, WindowHints); nothing off X11.
class X11WindowSystem : public WindowSystem {
public:
    bool LeftButtonDown() override;
    void CancelMoveResize(QWindow* window) override;
    void KeepFocusThroughGrabs(bool on) override;
    void ClearIconicHint(QWidget* window) override;
};

} // namespace dialmera
