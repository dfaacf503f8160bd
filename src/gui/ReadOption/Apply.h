#pragma once

namespace dialmera {

class Autostart;
class Dialogs;
class InstanceGuard;
class TForm1;
class TForm2;
class TForm3;

// The three windows, which the settings always reach together, shown or not.
struct TWindows {
    TForm1* Form1 = nullptr;
    TForm2* Form2 = nullptr;
    TForm3* Form3 = nullptr;
};

// Makes the program follow its saved settings: reads "Option.opt" and the current colour scheme, sets
// start at login, fills the settings window, paints all three windows, shows the main window's bottom
// panels and switches its moving caption. Stops at the first step that fails, with EInOutError.
void Apply(const TWindows& windows, Autostart& autostart);

// Paints all three windows again in the current scheme's colours, as Apply does, without reading any
// file: the scheme's system colours follow a change of the desktop's colours.
void RepaintSettings(const TWindows& windows);

enum class TSaveResult {
    Saved,   // written and applied
    Refused, // the tariffs were refused with a message; nothing was written
    Failed,  // writing the file or applying it failed, with a message
};

// Reads the settings window, checks the tariffs, writes "Option.opt" and applies it. The settings in
// memory change only when the file has been written; a start that went without the data lock takes it
// through `guard` first, or writes nothing.
TSaveResult SaveFromWindow(const TWindows& windows, Autostart& autostart, Dialogs& dialogs, InstanceGuard& guard);

} // namespace dialmera
