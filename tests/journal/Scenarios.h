#pragma once

// The operations whose power cuts are checked. Each runs in a child process of its own, with fsrec.c
// loaded: Prepare lays out the folders and brings the program to the moment just before the operation
// (unrecorded); Run performs the operation with the program's own code (recorded).

#include "gui/About/Form3.h"
#include "gui/Interfase/Form2.h"
#include "gui/Option/Form1.h"
#include "platform/fake/FakeServices.h"
#include "platform/linux/XdgAutostart.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace crashcheck {

// The program as a test builds it: its three windows on fake clock, probe and dialogs; start at login
// is the real one, writing into the test's own configuration folder.
struct TProgram : dialmera::FakeServices {
    dialmera::XdgAutostart RealAutostart;
    dialmera::Services Live{Clock,         Probe,         Dialogs,   Desktop, Tray,
                            RealAutostart, Notifications, Windowing, Guard,   Counters};
    std::unique_ptr<dialmera::TForm2> Form2;
    std::unique_ptr<dialmera::TForm1> Form1;
    std::unique_ptr<dialmera::TForm3> Form3;
    QString Root; // holds data/ (the program's folder), config/ (XDG_CONFIG_HOME) and other/

    // Creates the windows in the program's order; with show, also runs what showing the main window runs.
    void Start(bool show = true);
    // One tick of the monitor's timer, the clock half a second on.
    void Tick();
};

struct TScenario {
    const char* Name;
    std::function<void(TProgram&)> Prepare;
    std::function<void(TProgram&)> Run;
    // A durability gap known today, mended elsewhere: the files it leaves not durable when the operation
    // has returned (a path relative to the root), and why. Empty: none.
    const char* KnownGapPath = "";
    const char* KnownGapText = "";
};

const std::vector<TScenario>& Scenarios();

// A writer that replaces a file in place with no sync at all: the check must find it unsafe.
const TScenario& UnsafeWriter();

} // namespace crashcheck
