// Timers and the message loop.
#include "tests/platform/layer_fixture.h"

#include <chrono>
#include <cstddef>
#include <thread>
#include <vector>

#include "platform/app.h"
#include "platform/forms.h"
#include "tests/platform/test_forms.h"

namespace layertest {
namespace {

using namespace platform;
using namespace std::chrono_literals;

using Clock = std::chrono::steady_clock;

class TimerForm : public BoxForm {
public:
    TimerForm(int interval, bool enabled) : timer(*this, interval, enabled) {
        timer.Tick = [this] { ticks.push_back(Clock::now()); };
    }
    Timer timer;
    // When each tick came.
    std::vector<Clock::time_point> ticks;
};

// A timer never gains: its nth tick comes n periods after its count started
// at the earliest, however busy the machine. How late a tick may come is
// checked in the plain build only.
using TimersTest = LayerTest;

TEST_F(TimersTest, FireAtTheirPeriodWhileTheFormIsLoaded) {
    TimerForm form(100, true);
    BoxForm other;
    Load(other);
    RunFor(300ms);  // the loop runs for the other form; this one is not loaded
    EXPECT_TRUE(form.ticks.empty());
    Unload(other);
    const Clock::time_point loaded = Clock::now();
    Load(form);
    ASSERT_TRUE(RunUntil([&] { return form.ticks.size() >= 5; })) << "five ticks did not come";
    for (int n = 1; n <= 5; ++n) {
        EXPECT_GE(form.ticks[static_cast<std::size_t>(n) - 1] - loaded, n * 100ms)
            << "tick " << n << " came early";
    }
#if !defined(__SANITIZE_ADDRESS__)
    EXPECT_LT(form.ticks[4] - loaded, 500ms + 1000ms) << "five periods took far longer";
#endif
    form.timer.SetEnabled(false);
    const std::size_t stopped = form.ticks.size();
    RunFor(300ms);
    EXPECT_EQ(form.ticks.size(), stopped);
    Unload(form);
}

TEST_F(TimersTest, AnIntervalBelowTheMinimumRunsAtTheMinimum) {
    TimerForm form(1, true);
    const Clock::time_point loaded = Clock::now();
    Load(form);
    ASSERT_TRUE(RunUntil([&] { return form.ticks.size() >= 20; })) << "twenty ticks did not come";
    // At most one tick per 10 ms; a 1 ms period would give twenty in 20 ms.
    EXPECT_GE(form.ticks[19] - loaded, 200ms);
#if !defined(__SANITIZE_ADDRESS__)
    EXPECT_LT(form.ticks[19] - loaded, 200ms + 800ms) << "the timer ran far slower than 10 ms";
#endif
    EXPECT_EQ(form.timer.Interval(), 1);
    Unload(form);
}

TEST_F(TimersTest, ALateTimerFiresOnceNeverInABurst) {
    TimerForm form(20, true);
    Timer staller(form, 50, true);
    bool stalled = false;
    staller.Tick = [&] {
        if (!stalled) {
            stalled = true;
            // An event that runs long: twenty periods of the other timer.
            std::this_thread::sleep_for(400ms);
        }
    };
    Load(form);
    ASSERT_TRUE(RunUntil([&] { return stalled; }));
    const std::size_t before = form.ticks.size();
    ASSERT_TRUE(RunUntil([&] { return form.ticks.size() >= before + 2; }))
        << "the timer did not go on after the stall";
    // One tick for all the missed periods, and the next one a period later,
    // counted from that tick: a burst would bring the twenty at once.
    EXPECT_GE(form.ticks[before + 1] - form.ticks[before], 15ms);
    Unload(form);
}

TEST_F(TimersTest, StopWhenTheFormUnloadsAndRunReturnsWithNoFormLoaded) {
    TimerForm form(20, true);
    int ticks = 0;
    form.timer.Tick = [&] {
        if (++ticks == 3) {
            Unload(form);
        }
    };
    Load(form);
    EXPECT_EQ(platform::Run(), 0);  // returns once the last form is unloaded
    EXPECT_EQ(ticks, 3);
    EXPECT_FALSE(form.Loaded());
    EXPECT_EQ(form.events.back(), "Terminate");
}

TEST_F(TimersTest, ChangingTheIntervalRestartsTheCount) {
    // An interval far longer than the test: only the new one can bring ticks.
    TimerForm form(1'000'000'000, true);
    Load(form);
    RunFor(100ms);
    EXPECT_TRUE(form.ticks.empty());
    const Clock::time_point changed = Clock::now();
    form.timer.SetInterval(30);
    ASSERT_TRUE(RunUntil([&] { return form.ticks.size() >= 2; }))
        << "the count did not restart with the new interval";
    EXPECT_GE(form.ticks[1] - changed, 60ms) << "the count did not start at the change";
    form.timer.SetInterval(0);  // an interval of 0 stops the timer
    const std::size_t stopped = form.ticks.size();
    RunFor(100ms);
    EXPECT_EQ(form.ticks.size(), stopped);
    Unload(form);
}

}  // namespace
}  // namespace layertest
