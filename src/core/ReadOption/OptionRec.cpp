/*
 * Converts the settings between a TOptionRec in memory and a fixed 112-byte image, and supplies
 * the defaults. Encode and Decode each spell out the same byte offsets, so a field moved in one
 * has to move in the other. Reserved bytes are copied both ways, so decoding and encoding again
 * keeps them. The helpers check no bounds: Encode allocates the full size first, and Decode
 * depends on its caller for it.
 */
#include "core/ReadOption/OptionRec.h"

#include <QtEndian>
#include <algorithm>
#include <cstring>

namespace dialmera {

namespace {
// "Кирпич" in windows-1251, the default colour scheme.
constexpr std::uint8_t DefaultScheme[] = {0xCA, 0xE8, 0xF0, 0xEF, 0xE8, 0xF7};

// The bits pass through an integer, on which the byte order is defined; memcpy does that without
// breaking the aliasing rules.
void PutDouble(QByteArray& out, int offset, double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    qToLittleEndian(bits, out.data() + offset);
}

double GetDouble(const QByteArray& in, int offset) {
    const std::uint64_t bits = qFromLittleEndian<std::uint64_t>(in.constData() + offset);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

template <std::size_t N> void PutBytes(QByteArray& out, int offset, const std::array<std::uint8_t, N>& a) {
    std::memcpy(out.data() + offset, a.data(), N);
}

template <std::size_t N> void GetBytes(const QByteArray& in, int offset, std::array<std::uint8_t, N>& a) {
    std::memcpy(a.data(), in.constData() + offset, N);
}

// Gives 0 to 255; a plain char may be signed, and a stored 200 would then read as -56.
std::uint8_t Byte(const QByteArray& in, int offset) {
    return static_cast<std::uint8_t>(in[offset]);
}
} // namespace

TOptionRec::TOptionRec()
    : DayStart(EncodeTime(8, 0, 0)), EveningStart(EncodeTime(20, 0, 0)), NightStart(EncodeTime(0, 0, 0)) {
    // The array has no terminating zero, so its size, 6, is the length; the other 14 bytes of
    // SchemeName stay zero.
    SchemeNameLength = sizeof DefaultScheme;
    std::memcpy(SchemeName.data(), DefaultScheme, sizeof DefaultScheme);
}

QByteArray TOptionRec::Encode() const {
    QByteArray out(Size, '\0');
    out[0] = static_cast<char>(SchemeNameLength);
    PutBytes(out, 1, SchemeName);
    const std::uint8_t flags[] = {ShowStatusBar,     MovingCaption, ConfirmActions, StartWithWindows,
                                  ShowWindowAtStart, ShowCostPanel, ShowTimePanel,  SaveInterval};
    // The order of the array is the layout: bytes 21 to 28, the last being the number
    // SaveInterval, not a switch.
    std::memcpy(out.data() + 21, flags, sizeof flags);
    PutBytes(out, 29, Reserved29);
    PutDouble(out, 32, DayStart);
    PutDouble(out, 40, DayPrice);
    PutDouble(out, 48, EveningStart);
    PutDouble(out, 56, EveningPrice);
    PutDouble(out, 64, NightStart);
    PutDouble(out, 72, NightPrice);
    out[80] = static_cast<char>(SaturdayOn);
    PutBytes(out, 81, Reserved81);
    PutDouble(out, 88, SaturdayPrice);
    out[96] = static_cast<char>(SundayOn);
    PutBytes(out, 97, Reserved97);
    PutDouble(out, 104, SundayPrice);
    return out;
}

TOptionRec TOptionRec::Decode(const QByteArray& in) {
    // Q_ASSERT compiles to nothing in release builds, so the check stays the caller's duty.
    Q_ASSERT(in.size() >= Size);
    TOptionRec r;
    // A length past the name field lies outside the format: read it as the whole field.
    r.SchemeNameLength = std::min<std::uint8_t>(Byte(in, 0), NameCapacity);
    GetBytes(in, 1, r.SchemeName);
    // Kept as read, not reduced to 0 or 1, so Encode writes the same byte back.
    r.ShowStatusBar = Byte(in, 21);
    r.MovingCaption = Byte(in, 22);
    r.ConfirmActions = Byte(in, 23);
    r.StartWithWindows = Byte(in, 24);
    r.ShowWindowAtStart = Byte(in, 25);
    r.ShowCostPanel = Byte(in, 26);
    r.ShowTimePanel = Byte(in, 27);
    r.SaveInterval = Byte(in, 28);
    GetBytes(in, 29, r.Reserved29);
    r.DayStart = GetDouble(in, 32);
    r.DayPrice = GetDouble(in, 40);
    r.EveningStart = GetDouble(in, 48);
    r.EveningPrice = GetDouble(in, 56);
    r.NightStart = GetDouble(in, 64);
    r.NightPrice = GetDouble(in, 72);
    r.SaturdayOn = Byte(in, 80);
    GetBytes(in, 81, r.Reserved81);
    r.SaturdayPrice = GetDouble(in, 88);
    r.SundayOn = Byte(in, 96);
    GetBytes(in, 97, r.Reserved97);
    r.SundayPrice = GetDouble(in, 104);
    return r;
}

} // namespace dialmera
