/*
 * Replays a recorded capture in two passes: the text is first parsed into a list of records, then
 * those records drive the store in file order. The file-based entry point wraps the stream-based
 * one, which owns a fresh store and adds the closing state line; both end in the same core loop.
 * Nothing touches the store until the whole input has parsed, so a malformed capture leaves it as
 * it was.
 */
#include "device/CaptureReplay.h"

#include "device/InputReportFeed.h"

#include <QCoreApplication>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <istream>
#include <memory>
#include <ostream>
#include <sstream>

namespace orvex::capture {

ReplayResult replayInto(std::istream& in, MeasurementStore& store, std::ostream* out,
    std::ostream& err, InputReportSteps* steps)
{
    std::vector<Record> records;
    LineReader reader(in);
    std::string line;
    long number = 0;
    for (;;) {
        const LineReader::Result read = reader.next(line);
        if (read == LineReader::Result::End)
            break;
        // Counted before the line is judged, so messages number lines from 1 and comment lines
        // count too.
        ++number;
        if (read == LineReader::Result::TooLong) {
            err << "line " << number << ": no line end within " << LineReader::maxLine
                << " bytes\n";
            return ReplayMalformed;
        }
        ParsedLine p = parseLine(line);
        if (p.status == ParsedLine::Status::Malformed) {
            err << "line " << number << ": " << p.error << '\n';
            return ReplayMalformed;
        }
        // Recorded output is dropped: the replay works out anew what would be sent.
        if (p.status == ParsedLine::Status::Report && p.record.direction != Record::Direction::Out)
            records.push_back(std::move(p.record));
    }
    // A read error looks like the end of the file to the loop: without this check a capture
    // would replay cut short as if it were whole.
    if (in.bad()) {
        err << "read error\n";
        return ReplayMalformed;
    }

    // The firmware message names the application, as the terminal does.
    InputReportFeed feed(store, steps, QCoreApplication::applicationName());
    std::vector<std::uint8_t> sent;
    for (const Record& r : records) {
        switch (r.direction) {
        case Record::Direction::CheckIn:
            // The same call a live session makes when it lets the stand go; it yields no JSON
            // line.
            store.abandonOscillogram(true);
            continue;
        case Record::Direction::In:
            break;
        default:
            continue; // a report that only wired the decoder in
        }
        // Reused for each report, so it holds either nothing or one poll command.
        sent.clear();
        if (feed.feed(r.bytes).polled)
            sent.push_back(protocol::CmdPoll);
        if (out)
            *out << reportJson(r, store, sent) << '\n';
    }
    // Looked at only after the last record: a tripped gate does not stop the loop, and later
    // reports are still decoded.
    return store.FirmwareGate.isEmpty() ? ReplayOk : ReplayFirmwareGate;
}

ReplayResult replay(std::istream& in, std::ostream& out, std::ostream& err,
    const StepsFactory& steps, const StateHook& finalState)
{
    // The store holds the oscillogram buffer and 128 snapshot entries: keep it off the stack.
    auto store = std::make_unique<MeasurementStore>();
    // The steps are built on this store, so it must exist first, and they must stay alive until
    // the loop returns.
    const ReplayResult result = replayInto(in, *store, &out, err, steps ? steps(*store) : nullptr);
    if (result == ReplayMalformed)
        return result;
    // Reached after a firmware gate too, so only a malformed capture lacks the state line.
    out << stateJson(*store, finalState ? finalState() : StateFields {}) << '\n';
    out.flush();
    return result;
}

ReplayResult replayFile(const std::string& path, std::ostream& out, std::ostream& err,
    const StepsFactory& steps, const StateHook& finalState)
{
    std::error_code ec;
    // With `ec` a failed check does not throw; a missing path gives false and is reported by the
    // open below.
    if (std::filesystem::is_directory(path, ec)) {
        err << path << ": is a directory\n";
        return ReplayMalformed;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        err << path << ": cannot open: " << std::strerror(errno) << '\n';
        return ReplayMalformed;
    }
    // Collected first so the path can go in front; the core loop returns right after its first
    // message, so one prefix is enough.
    std::ostringstream why;
    const ReplayResult result = replay(file, out, why, steps, finalState);
    if (!why.str().empty())
        err << path << ": " << why.str();
    return result;
}

} // namespace orvex::capture
