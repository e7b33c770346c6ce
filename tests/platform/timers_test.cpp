// Timers and the message loop.
#include "tests/platform/layer_fixture.h"

#include <chrono>
#include <thread>

#include "platform/app.h"
#include "platform/forms.h"
#include "tests/platform/test_forms.h"

namespace layertest {
namespace {

using namespace platform;
using namespace std::chrono_literals;

class TimerForm : public BoxForm {
public:
    TimerForm(int interval, bool enabled) : timer(*this, interval, enabled) {}
    Timer timer;
};

using TimersTest = LayerTest;

TEST_F(TimersTest, FireAtTheirPeriodWhileTheFormIsLoaded) {
    TimerForm form(100, true);
    int ticks = 0;
    form.timer.Tick = [&] { ++ticks; };
    BoxForm other;
    Load(other);
    RunFor(300ms);  // the loop runs for the other form; this one is not loaded
    EXPECT_EQ(ticks, 0);
    Unload(other);
    Load(form);
    RunFor(1050ms);
    // Ten periods: a busy machine may lose some, never gain.
    EXPECT_GE(ticks, 3);
    EXPECT_LE(ticks, 10);
    form.timer.SetEnabled(false);
    int stopped = ticks;
    RunFor(300ms);
    EXPECT_EQ(ticks, stopped);
    Unload(form);
}

TEST_F(TimersTest, AnIntervalBelowTheMinimumRunsAtTheMinimum) {
    TimerForm form(1, true);
    int ticks = 0;
    form.timer.Tick = [&] { ++ticks; };
    Load(form);
    RunFor(500ms);
    // At most one tick per 10 ms: 50; a 1 ms period would give several hundred.
    EXPECT_LE(ticks, 50);
    EXPECT_GE(ticks, 5);
    EXPECT_EQ(form.timer.Interval(), 1);
    Unload(form);
}

TEST_F(TimersTest, ALateTimerFiresOnceNeverInABurst) {
    TimerForm form(20, true);
    Timer staller(form, 50, true);
    int ticks = 0;
    bool stalled = false;
    form.timer.Tick = [&] { ++ticks; };
    staller.Tick = [&] {
        if (!stalled) {
            stalled = true;
            // An event that runs long: twenty periods of the other timer.
            std::this_thread::sleep_for(400ms);
        }
    };
    Load(form);
    ASSERT_TRUE(RunUntil([&] { return stalled; }));
    int before = ticks;
    RunFor(30ms);
    // After the stall: one tick for all the missed periods, then the period again.
    EXPECT_LE(ticks - before, 2);
    EXPECT_GE(ticks - before, 1);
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
    TimerForm form(10000, true);
    int ticks = 0;
    form.timer.Tick = [&] { ++ticks; };
    Load(form);
    RunFor(100ms);
    EXPECT_EQ(ticks, 0);
    form.timer.SetInterval(30);
    ASSERT_TRUE(RunUntil([&] { return ticks >= 2; }, 2s));
    form.timer.SetInterval(0);  // an interval of 0 stops the timer
    int stopped = ticks;
    RunFor(100ms);
    EXPECT_EQ(ticks, stopped);
    Unload(form);
}

}  // namespace
}  // namespace layertest
