#pragma once

#include "platform/WindowSystem.h"

namespace dialmera {

// A window system whose left button is down or up as the test says, and that counts what it was asked.
class FakeWindowSystem : public WindowSystem {
public:
    bool LeftButtonDown() override { return ButtonDown; }
    void CancelMoveResize(QWindow*) override { ++Cancelled; }
    void KeepFocusThroughGrabs(bool on) override { FocusKeptThroughGrabs = on; }
    void ClearIconicHint(QWidget*) override { ++IconicHintsCleared; }

    bool ButtonDown = true;
    int Cancelled = 0;
    bool FocusKeptThroughGrabs = false;
    int IconicHintsCleared = 0;
};

} // namespace dialmera
