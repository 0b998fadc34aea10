#pragma once

#include <QString>

#include <functional>

namespace benchmark {
class State;
}

namespace orvex::bench {

// Runs `teardown` after the last benchmark, while the application still lives: a fixture with
// widgets (or the temporary folder they work in) must go before the QApplication does.
void beforeQuit(std::function<void()> teardown);

// A fixture that was not made: the benchmark reports `why` instead of timing something else, and
// the program exits 1.
void fixtureFailed(benchmark::State& state, const QString& why);

} // namespace orvex::bench
