#pragma once

// The stand's pages (its modes) and the oscillogram's limits, named once for every layer that
// uses them: the codec, the live store, the terminal and the tools.

namespace orvex {

// The stand's page, as reported and as chosen by the mode command (32 + page).
enum StandPage : int {
    PageRx, // coil resistance
    PageTx, // response time
    PageCl, // cleaning
    PagePh, // flow
    PageMg, // demagnetising
    PageXX, // idle-air regulator
    PageKl, // idle-air valve
    PageUz, // ultrasonic bath
    PageGb, // LPG injector pulse (oscillograms)
};
inline constexpr int StandPageCount = 9;

// On the LPG page, the sub-page that shows pressure instead of current.
inline constexpr int SubPagePressure = 2;

inline constexpr int ChannelCount = 6;
// The LPG window in milliseconds from the stand's tenths, as the records store it (TmGB): a
// division rounds once, so 3 gives 0.3 exactly, where w * 0.1 would carry 0.1's error.
constexpr double scopeWindowMilliseconds(int tenths)
{
    return tenths / 10.0;
}

// An oscillogram arrives as numbered packets of 62 payload bytes, numbers taken modulo 60, and
// holds fewer than 2500 samples; each channel's area has room for 5000.
inline constexpr int ScopePayload = 62;
inline constexpr int ScopeSeqModulo = 60;
inline constexpr int ScopeCountModulo = 2500;
inline constexpr int ScopeSamplesPerChannel = 5000;
inline constexpr int ScopeBytesPerChannel = ScopeSamplesPerChannel * 2;

} // namespace orvex
