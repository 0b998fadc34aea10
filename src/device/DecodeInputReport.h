#pragma once

#include "MeasurementStore.h"

#include <QString>

#include <cstdint>
#include <span>

namespace orvex {

// What the decoder asks of the link around it: the poll timer, the link indicator, the command
// channel and the firmware gate's exit.
class DecoderHost
{
public:
    virtual ~DecoderHost() = default;
    virtual void restartPollTimer() = 0;
    virtual void markLinkAlive() = 0;
    virtual void sendCommand(std::uint8_t command) = 0;
    // The stand's firmware is too old: show the text and end the program with exit code 1.
    virtual void firmwareMismatch(const QString& text) = 0;
    // A data report set DevicePage; its data follows.
    virtual void pageReported() { }
};

// The text of the "Аппаратное несоответствие" message for a firmware minor version.
QString firmwareMismatchText(const QString& applicationTitle, int firmwareMinor);

// Decodes one input report (the data bytes after the report ID) into the store.
// Never reads outside `data`; never writes outside the store's arrays.
void DecodeInputReport(
    MeasurementStore& store, DecoderHost& host, std::span<const std::uint8_t> data);

} // namespace orvex
