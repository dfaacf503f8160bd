#pragma once

#include "core/common/DateTime.h"

#include <QByteArray>
#include <array>
#include <cstdint>

namespace dialmera {

// Every user setting, as the 112-byte settings file "Option.opt" holds it.
struct TOptionRec {
    static constexpr int Size = 112;
    static constexpr int NameCapacity = 20;

    std::uint8_t SchemeNameLength = 0;                   // 0 to 20
    std::array<std::uint8_t, NameCapacity> SchemeName{}; // windows-1251 bytes, past the length carried through
    std::uint8_t ShowStatusBar = 1;
    std::uint8_t MovingCaption = 1;
    std::uint8_t ConfirmActions = 1;
    std::uint8_t StartWithWindows = 1;
    std::uint8_t ShowWindowAtStart = 0;
    std::uint8_t ShowCostPanel = 1;
    std::uint8_t ShowTimePanel = 1;
    std::uint8_t SaveInterval = 60;
    std::array<std::uint8_t, 3> Reserved29{};
    TDateTime DayStart = 0;
    double DayPrice = 20.0;
    TDateTime EveningStart = 0;
    double EveningPrice = 16.0;
    TDateTime NightStart = 0;
    double NightPrice = 16.0;
    std::uint8_t SaturdayOn = 1;
    std::array<std::uint8_t, 7> Reserved81{};
    double SaturdayPrice = 16.0;
    std::uint8_t SundayOn = 1;
    std::array<std::uint8_t, 7> Reserved97{};
    double SundayPrice = 16.0;

    // The defaults of a first start.
    TOptionRec();

    // Booleans: any nonzero byte is on.
    static bool On(std::uint8_t b) { return b != 0; }

    // Whether the main window shows the traffic. Kept in the lowest bit of byte 29, the first byte after
    // SaveInterval that an older program reads and writes back untouched: its file reads as off, a file
    // saved with the option off is what that program writes, and the byte's other bits are carried through.
    static constexpr std::uint8_t TrafficBit = 0x01;
    bool ShowTraffic() const { return (Reserved29[0] & TrafficBit) != 0; }
    void SetShowTraffic(bool on) {
        Reserved29[0] = static_cast<std::uint8_t>(on ? Reserved29[0] | TrafficBit : Reserved29[0] & ~TrafficBit);
    }

    // Exactly the 112 bytes of the file, little-endian, whatever the host.
    QByteArray Encode() const;
    // Reads the first 112 bytes; the caller has checked the size.
    static TOptionRec Decode(const QByteArray& bytes);
};

} // namespace dialmera
