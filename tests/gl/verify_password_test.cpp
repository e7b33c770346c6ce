// The host's password check with the program's own viewer window, in the
// test's own process on real Mesa: the provider's dialog belongs to the
// viewer, and the answer tells the kept password from another. The password
// is typed with real keys from another thread while the dialog's modal loop
// runs on this one.
// Google Test first: X11's macros (None, Bool, Status) clash with its names.
#include <gtest/gtest.h>

#include <X11/Xutil.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <string>
#include <thread>

#include "host/host_services.h"
#include "platform/password_provider.h"
#include "tests/gl/viewer_fixture.h"
#include "tests/support/probe.h"
#include "tests/support/process.h"
#include "tests/support/xdotool.h"
#include "viewer/form1.h"

namespace {

using namespace std::chrono_literals;

constexpr char kPassword[] = "Kapadokya 1923";

class VerifyPasswordTest : public layertest::ViewerTest {
protected:
    void SetUp() override {
        ViewerTest::SetUp();
        setenv("XDG_RUNTIME_DIR", runtime_.Path().c_str(), 1);
        setenv("XDG_CONFIG_HOME", config_.Path().c_str(), 1);
        // The password's hash, kept where the provider looks for it.
        mkdir((config_.Path() + "/quindral").c_str(), 0700);
        std::ofstream(platform::PasswordFilePath()) << platform::HashPassword(kPassword) << "\n";
        chmod(platform::PasswordFilePath().c_str(), 0600);
    }

    // Runs the check while the user types `typed` and Enter into its dialog;
    // `owner` gets the window that the dialog is transient for.
    platform::BOOL CheckTyping(const std::string& typed, Window& owner) {
        std::atomic<bool> answered{false};
        std::thread user([&] {
            // A connection of this thread's own.
            Display* display = XOpenDisplay(Server().DisplayName().c_str());
            const std::string title(platform::kVerifyPasswordTitle);
            Window dialog = None;
            const bool found = testsupport::WaitUntil(
                [&] {
                    dialog = testsupport::FindWindowByTitle(display, title).value_or(None);
                    auto geometry = testsupport::GetGeometry(display, dialog);
                    return dialog != None && geometry && geometry->viewable &&
                           testsupport::FocusWindow(display) == dialog;
                },
                30s);
            try {
                if (found) {
                    XGetTransientForHint(display, dialog, &owner);
                    testsupport::Xdotool(Server(), {"type", "--delay", "5", typed});
                    testsupport::Xdotool(Server(), {"key", "Return"});
                    answered = true;
                } else {
                    // Nothing to type into: end whatever is up so that the
                    // test goes on.
                    testsupport::Xdotool(Server(), {"key", "Escape"});
                }
            } catch (const std::exception&) {
                // xdotool hung: the check below fails.
            }
            XCloseDisplay(display);
        });
        const platform::BOOL result = EkranKoruYordam::VerifyPassword();
        user.join();
        EXPECT_TRUE(answered) << "no dialog took the keyboard";
        return result;
    }

    testsupport::TempDir runtime_;
    testsupport::TempDir config_;
};

TEST_F(VerifyPasswordTest, AsksOverTheViewerAndTellsTheKeptPasswordFromAnother) {
    Form1& viewer = TheForm1();
    viewer.Show();
    ASSERT_TRUE(layertest::RunUntil([&] { return viewer.Picture1.ScaleWidth() == 1024; }))
        << "the viewer was not sized to the screen";

    Window owner = None;
    EXPECT_EQ(CheckTyping(kPassword, owner), -1) << "the kept password is True";
    EXPECT_EQ(owner, viewer.hWnd()) << "the dialog does not belong to the viewer";
    owner = None;
    EXPECT_EQ(CheckTyping("kapadokya 1923", owner), 0) << "another password is False";
    EXPECT_EQ(owner, viewer.hWnd());
}

}  // namespace
