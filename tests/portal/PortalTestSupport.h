#pragma once
// What the portal tests share with the monitor tests, and a scheduler whose later calls
// the test runs itself.

#include "MonitorTestSupport.h"

#include "platform/Ui.h"

#include <chrono>
#include <functional>
#include <vector>

class RecordingScheduler : public Scheduler {
public:
    struct Call {
        std::chrono::milliseconds delay;
        std::function<void()> function;
        bool done = false;
    };
    std::vector<Call> calls;

    void callLater(std::chrono::milliseconds delay, std::function<void()> function) override
    {
        calls.push_back({delay, std::move(function)});
    }
    // Runs the call of that number (in the order they came) as if its time were up; each
    // runs at most once.
    void runDue(std::size_t index)
    {
        Call& call = calls.at(index);
        if (call.done)
            return;
        call.done = true;
        call.function();
    }
};
