// The quality notice's timer on real Mesa, in the test's own process: it is
// armed when the viewer's Load event returns and hides the notice five
// seconds later, and real keys and mouse moves before then leave the notice
// where it is.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "tests/gl/viewer_fixture.h"
#include "tests/support/process.h"
#include "tests/support/xdotool.h"
#include "viewer/form1.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using layertest::RunUntil;

// The viewer, noting when its Load event returned.
class TimedForm1 : public Form1 {
public:
    void Form_Load() override {
        Form1::Form_Load();
        loaded = Clock::now();
    }
    std::optional<Clock::time_point> loaded;
};

class NoticeTimerTest : public layertest::ViewerTest {
protected:
    void SetUp() override {
        ViewerTest::SetUp();
        setenv("XDG_RUNTIME_DIR", runtime_.Path().c_str(), 1);
    }
    testsupport::TempDir runtime_;
};

TEST_F(NoticeTimerTest, HidesTheNoticeFiveSecondsAfterLoadWhateverKeysAndMouseDo) {
    TimedForm1 form;
    std::optional<Clock::time_point> hidden;
    const auto hide = form.Timer2.Tick;
    form.Timer2.Tick = [&] {
        hide();
        hidden = Clock::now();
    };
    // Every key and mouse move that reaches the viewer before the timer:
    // whether the notice was still shown after the viewer handled it.
    int keys = 0;
    int moves = 0;
    bool shownThroughout = true;
    const auto keyDown = form.Picture1.KeyDown;
    form.Picture1.KeyDown = [&](std::int16_t& code, std::int16_t shift) {
        keyDown(code, shift);
        if (!hidden) {
            ++keys;
            shownThroughout = shownThroughout && form.Foto_Orta_Mesaj.Visible();
        }
    };
    const auto mouseMove = form.Picture1.MouseMove;
    form.Picture1.MouseMove = [&](std::int16_t button, std::int16_t shift, float x, float y) {
        mouseMove(button, shift, x, y);
        if (!hidden) {
            ++moves;
            shownThroughout = shownThroughout && form.Foto_Orta_Mesaj.Visible();
        }
    };

    form.Show();
    ASSERT_TRUE(form.loaded.has_value()) << "the Load event did not return";
    ASSERT_TRUE(form.Foto_Orta_Mesaj.Visible());
    ASSERT_TRUE(RunUntil([&] { return form.Picture1.ScaleWidth() == 1024; }))
        << "the viewer was not sized to the screen";

    // Arrows, a letter, F9 and two mouse moves, while the notice shows.
    testsupport::Xdotool(Server(), {"key", "Right", "a", "F9", "Up"});
    testsupport::Xdotool(Server(), {"mousemove", "300", "200"});
    testsupport::Xdotool(Server(), {"mousemove", "700", "500"});
    ASSERT_TRUE(RunUntil([&] { return hidden.has_value(); }, 60s)) << "the notice stays";
    EXPECT_EQ(keys, 4) << "keys handled before the timer";
    EXPECT_GE(moves, 1) << "mouse moves handled before the timer";
    EXPECT_TRUE(shownThroughout) << "a key or a mouse move hid the notice";
    EXPECT_FALSE(form.Foto_Orta_Mesaj.Visible());
    EXPECT_FALSE(form.Foto_Dusuk_Mesaj.Visible());

    const auto after =
        std::chrono::duration_cast<std::chrono::milliseconds>(*hidden - *form.loaded);
#if defined(__SANITIZE_ADDRESS__)
    // Slowed down as it is, the build only shows the order: still shown
    // 4.5 s after the Load event, hidden later.
    EXPECT_GE(after, 4500ms);
#else
    EXPECT_GE(after, 4900ms);
    EXPECT_LE(after, 5600ms);
#endif
}

}  // namespace
