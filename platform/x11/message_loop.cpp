// The message loop and the timers.
#include "platform/x11/message_loop.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <vector>

#include "platform/app.h"
#include "platform/forms.h"
#include "platform/x11/connection.h"
#include "platform/x11/events.h"
#include "platform/x11/foreign.h"
#include "platform/x11/layer.h"
#include "platform/x11/windows.h"

namespace platform {

using Clock = std::chrono::steady_clock;

struct TimerState {
    Timer* timer = nullptr;
    int interval = 0;
    bool enabled = false;
    std::optional<Clock::time_point> due;  // set while the timer counts
};

namespace {

// The timers of the loaded forms.
std::vector<TimerState*>& Timers() {
    return x11::layer().timers.counting;
}

Clock::duration Period(const TimerState& state) {
    return std::chrono::milliseconds(std::max(state.interval, kMinimumTimerPeriodMs));
}

bool Counts(const TimerState& state) {
    if (!state.enabled || state.interval <= 0) {
        return false;
    }
    Form* form = FormOf(state.timer->Parent());
    return form != nullptr && form->Loaded();
}

// Starts the count from now when the timer runs, or stops it.
void Rearm(TimerState& state) {
    if (Counts(state)) {
        state.due = Clock::now() + Period(state);
    } else {
        state.due.reset();
    }
}

bool Alive(TimerState* state) {
    const auto& timers = Timers();
    return std::find(timers.begin(), timers.end(), state) != timers.end();
}

// Fires each due timer once. A late timer fires once and counts its next
// period from now: a stall never becomes a burst.
void FireDueTimers() {
    if (x11::EventRunning()) {
        return;
    }
    // A tick may add or remove timers, so the turn walks a copy of the list;
    // the copy keeps its room from turn to turn. Ticks never nest here (a
    // running event stops the loop above), so one copy serves.
    std::vector<TimerState*>& snapshot = x11::layer().timers.snapshot;
    snapshot.assign(Timers().begin(), Timers().end());
    for (TimerState* state : snapshot) {
        if (!Alive(state) || !state->due) {
            continue;
        }
        if (!Counts(*state)) {
            state->due.reset();
            continue;
        }
        Clock::time_point now = Clock::now();
        if (*state->due > now) {
            continue;
        }
        Clock::time_point next = *state->due + Period(*state);
        state->due = next > now ? next : now + Period(*state);
        if (state->timer->Tick) {
            // A tick counts as a running event, as a message does.
            x11::RunAsEvent([&] { state->timer->Tick(); });
        }
    }
}

// Milliseconds until the next timer is due, -1 for none.
int MillisecondsToNextTimer() {
    std::optional<Clock::time_point> next;
    for (TimerState* state : Timers()) {
        if (state->due && Counts(*state) && (!next || *state->due < *next)) {
            next = state->due;
        }
    }
    if (!next) {
        return -1;
    }
    auto wait = std::chrono::ceil<std::chrono::milliseconds>(*next - Clock::now()).count();
    return static_cast<int>(std::max<decltype(wait)>(0, wait));
}

// One turn: wait for the connection or the next timer (at most `limitMs`),
// hand out the events, put topmost forms back on top, fire the due timers.
void Turn(int limitMs) {
    Display* display = x11::display();
    XFlush(display);
    if (XEventsQueued(display, QueuedAlready) == 0) {
        int wait = MillisecondsToNextTimer();
        if (limitMs >= 0 && (wait < 0 || wait > limitMs)) {
            wait = limitMs;
        }
        pollfd entry{ConnectionNumber(display), POLLIN, 0};
        int ready = poll(&entry, 1, wait);
        if (ready < 0 && errno != EINTR) {
            ReportRuntimeError("cannot wait on the X connection");
        }
    }
    x11::DispatchPendingEvents();
    x11::RestackTopmostForms();
    FireDueTimers();
}

}  // namespace

// Timers.

Timer::Timer(Container& parent, int intervalMs, bool enabled)
    : Control(parent), state_(std::make_unique<TimerState>()) {
    state_->timer = this;
    state_->interval = intervalMs;
    state_->enabled = enabled;
    // A timer made while its form is loaded joins the others at once.
    if (Form* form = FormOf(parent); form != nullptr && form->Loaded()) {
        Timers().push_back(state_.get());
    }
    Rearm(*state_);
}

Timer::~Timer() {
    if (x11::LayerExists()) {
        std::erase(Timers(), state_.get());
    }
}

TimerState& StateOf(const Timer& timer) {
    return *timer.state_;
}

int Timer::Interval() const {
    return state_->interval;
}

void Timer::SetInterval(int ms) {
    state_->interval = std::max(0, ms);
    Rearm(*state_);
}

bool Timer::Enabled() const {
    return state_->enabled;
}

void Timer::SetEnabled(bool enabled) {
    if (state_->enabled == enabled) {
        return;
    }
    state_->enabled = enabled;
    Rearm(*state_);
}

namespace x11 {

void EnlistTimersOf(Container& container) {
    for (Control* control : container.Controls()) {
        if (auto* timer = dynamic_cast<Timer*>(control)) {
            TimerState* state = &StateOf(*timer);
            if (!Alive(state)) {
                Timers().push_back(state);
            }
        } else if (auto* box = dynamic_cast<PictureBox*>(control)) {
            EnlistTimersOf(*box);
        }
    }
}

void ArmTimersOf(Form& form) {
    for (TimerState* state : Timers()) {
        if (!state->due && FormOf(state->timer->Parent()) == &form) {
            Rearm(*state);
        }
    }
}

void DisarmTimersOf(Form& form) {
    if (!LayerExists()) {
        return;
    }
    std::erase_if(Timers(), [&](TimerState* state) {
        if (FormOf(state->timer->Parent()) != &form) {
            return false;
        }
        state->due.reset();
        return true;
    });
}

bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    Clock::time_point deadline = Clock::now() + timeout;
    while (true) {
        if (done && done()) {
            return true;
        }
        if (!x11::AnyFormLoaded()) {
            return false;
        }
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            return false;
        }
        Turn(static_cast<int>(left));
    }
}

void RunFor(std::chrono::milliseconds duration) {
    RunUntil(nullptr, duration);
}

}  // namespace x11

int Run() {
    while (x11::AnyFormLoaded()) {
        Turn(-1);
    }
    if (x11::IsOpen()) {
        XFlush(x11::display());
    }
    return 0;
}

}  // namespace platform
