// The password provider in the test's own process against a real Xvfb: the
// dialog runs its modal loop on this thread while another thread finds it
// from the probe connection and types into it with xdotool.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/x11/password_dialog.h"
#include "platform/password_provider.h"
#include "platform/x11/connection.h"
#include "platform/x11/text.h"
#include "tests/platform/layer_fixture.h"
#include "tests/support/keymap.h"
#include "tests/support/probe.h"
#include "tests/support/xdotool.h"

namespace {

using testsupport::Image;

// Both in UTF-8: Turkish and Czech letters, and a blank.
const std::string kNonAsciiPassword = "Şifre ğüç řž 7";
const std::string kSimilarAscii = "Sifre guc rz 7";

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class PasswordProviderTest : public layertest::LayerTest {
protected:
    void SetUp() override {
        LayerTest::SetUp();
        setenv("XDG_CONFIG_HOME", config_.Path().c_str(), 1);
        // The layer learns of the new keyboard map from the server's notice
        // of it, which comes before any key.
        ASSERT_TRUE(testsupport::AddKeysFor(Probe(), kNonAsciiPassword));
    }
    void TearDown() override { unsetenv("XDG_CONFIG_HOME"); }

    // Keeps `password`'s hash as the provider does.
    void StorePassword(const std::string& password) {
        std::string hash = platform::HashPassword(password);
        ASSERT_EQ(hash.rfind("$y$", 0), 0u);
        mkdir((config_.Path() + "/quindral").c_str(), 0700);
        std::ofstream(platform::PasswordFilePath()) << hash << "\n";
        chmod(platform::PasswordFilePath().c_str(), 0600);
    }

    // Runs `body` on this thread (it shows a dialog) while `user` acts on the
    // dialog titled `title` from another thread, once the dialog holds the
    // keyboard. The user gets the dialog's window.
    void WithUser(const std::string& title, const std::function<void()>& body,
                  const std::function<void(Window)>& user) {
        bool found = false;
        std::thread other([&] {
            Window dialog = 0;
            found = testsupport::WaitUntil([&] {
                auto window = testsupport::FindWindowByTitle(Probe(), title);
                if (!window) {
                    return false;
                }
                auto geometry = testsupport::GetGeometry(Probe(), *window);
                dialog = *window;
                return geometry && geometry->viewable &&
                       testsupport::FocusWindow(Probe()) == dialog;
            });
            if (found) {
                user(dialog);
            } else {
                // Nothing to answer: end the dialog so that the test goes on.
                Type({"key", "Escape"});
            }
        });
        body();
        other.join();
        EXPECT_TRUE(found) << "no dialog titled " << title << " took the keyboard";
    }

    // Real keys for the dialog.
    void Type(const std::vector<std::string>& arguments) {
        testsupport::Xdotool(Server(), arguments);
    }

    // The dialog's picture once it has handled everything typed so far. The
    // dialog takes the keyboard whenever it is mapped: unmapped and mapped
    // again from here, it holds the keyboard again once it has handled what
    // came before, and then draws itself anew on its plain background.
    Image HandledCapture(Window dialog) {
        XUnmapWindow(Probe(), dialog);
        XMapWindow(Probe(), dialog);
        XSync(Probe(), False);
        Image image;
        const bool drawn = testsupport::WaitUntil([&] {
            if (testsupport::FocusWindow(Probe()) != dialog) {
                return false;
            }
            image = testsupport::Capture(Probe(), dialog);
            return std::any_of(image.rgb.begin(), image.rgb.end(),
                               [&](std::uint8_t value) { return value != image.rgb.front(); });
        });
        EXPECT_TRUE(drawn) << "the dialog did not take the keyboard back and draw itself";
        return image;
    }

    platform::BOOL Verify(const std::string& typed) {
        platform::BOOL result = 0;
        WithUser(
            std::string(platform::kVerifyPasswordTitle),
            [&] { result = platform::VerifyScreenSavePwd(0); },
            [&](Window) {
                Type({"type", "--delay", "5", typed});
                Type({"key", "Return"});
            });
        return result;
    }

    // Shows the change dialog's mismatch message and checks that it shows whole.
    void ExpectMismatchMessageShowsWhole();

    testsupport::TempDir config_;
};

TEST_F(PasswordProviderTest, VerifyAcceptsTheRightPasswordAndRefusesOthers) {
    StorePassword(kNonAsciiPassword);
    EXPECT_NE(Verify(kNonAsciiPassword), 0);
    EXPECT_EQ(Verify(kSimilarAscii), 0);
    EXPECT_EQ(Verify(kNonAsciiPassword + "x"), 0);

    platform::BOOL cancelled = 1;
    WithUser(
        std::string(platform::kVerifyPasswordTitle),
        [&] { cancelled = platform::VerifyScreenSavePwd(0); },
        [&](Window) {
            Type({"type", kNonAsciiPassword});
            Type({"key", "Escape"});
        });
    EXPECT_EQ(cancelled, 0) << "Escape verifies nothing";
}

TEST_F(PasswordProviderTest, VerifyWithoutAPasswordAsksNothing) {
    EXPECT_EQ(platform::VerifyScreenSavePwd(0), 1);
    EXPECT_FALSE(
        testsupport::FindWindowByTitle(Probe(), std::string(platform::kVerifyPasswordTitle)));

    // A kept file that holds no hash verifies nothing.
    mkdir((config_.Path() + "/quindral").c_str(), 0700);
    std::ofstream(platform::PasswordFilePath()) << "not a hash\n";
    EXPECT_EQ(platform::VerifyScreenSavePwd(0), 0);
}

// Typed non-ASCII letters are kept as their hash only, and the same keys
// verify afterwards.
TEST_F(PasswordProviderTest, ChangeKeepsAHashOfNonAsciiLetters) {
    std::int32_t result = -1;
    WithUser(
        std::string(platform::kChangePasswordTitle),
        [&] { result = platform::PwdChangePasswordA("SCRSAVE", 0, 0, 0); },
        [&](Window) {
            Type({"type", "--delay", "5", kNonAsciiPassword});
            Type({"key", "Tab"});
            Type({"type", "--delay", "5", kNonAsciiPassword});
            Type({"key", "Return"});
        });
    ASSERT_EQ(result, platform::PWD_CHANGED);
    std::string kept = ReadFile(platform::PasswordFilePath());
    EXPECT_EQ(kept.rfind("$y$", 0), 0u) << "a yescrypt hash";
    EXPECT_EQ(kept.find("Şifre"), std::string::npos);
    EXPECT_EQ(kept.find("ifre"), std::string::npos);
    EXPECT_NE(Verify(kNonAsciiPassword), 0);
    EXPECT_EQ(Verify(kSimilarAscii), 0);
}

// The fields show one bullet for each character, whatever it is: two
// entries of the same length look the same.
TEST_F(PasswordProviderTest, FieldsShowBulletsNeverTheText) {
    StorePassword("x");
    Image empty, wide, narrow;
    WithUser(
        std::string(platform::kVerifyPasswordTitle), [&] { platform::VerifyScreenSavePwd(0); },
        [&](Window dialog) {
            empty = HandledCapture(dialog);
            Type({"type", "WWWWMM"});
            wide = HandledCapture(dialog);
            Type({"key", "BackSpace", "BackSpace", "BackSpace", "BackSpace", "BackSpace",
                  "BackSpace"});
            Type({"type", "il.|'i"});
            narrow = HandledCapture(dialog);
            Type({"key", "Escape"});
        });
    ASSERT_GT(empty.width, 0);
    EXPECT_NE(wide.rgb, empty.rgb) << "typing shows something";
    EXPECT_EQ(wide.rgb, narrow.rgb) << "the characters themselves show";
}

// Transient for the owner while it exists; a window that does not exist is
// no owner and no fault.
TEST_F(PasswordProviderTest, DialogIsTransientForAnExistingOwner) {
    std::unique_ptr<testsupport::Process> host;
    unsigned long owner = layertest::StartTitledWindow(host, "Stand-in host", true);
    int errorsBefore = platform::x11::UntrappedErrorCount();
    for (unsigned long id : {owner, 0x3fffff0UL}) {
        std::int32_t result = -1;
        Window transientFor = 0;
        WithUser(
            std::string(platform::kChangePasswordTitle),
            [&] {
                result =
                    platform::PwdChangePasswordA("SCRSAVE", static_cast<platform::HWND>(id), 0, 0);
            },
            [&](Window dialog) {
                XGetTransientForHint(Probe(), dialog, &transientFor);
                Type({"type", "abc"});
                Type({"key", "Tab"});
                Type({"type", "abc"});
                Type({"key", "Escape"});
            });
        EXPECT_EQ(result, platform::PWD_CANCELLED);
        EXPECT_EQ(transientFor, id == owner ? owner : 0UL);
    }
    EXPECT_EQ(platform::x11::UntrappedErrorCount(), errorsBefore);
    struct stat info {};
    EXPECT_NE(stat(platform::PasswordFilePath().c_str(), &info), 0) << "Escape stored nothing";

    EXPECT_EQ(platform::PwdChangePasswordA("NETWORK", owner, 0, 0), platform::PWD_UNKNOWN_KIND);
}

// A password folder that others may write into takes no hash: the change
// fails as when nothing could be stored, and a hash found there is not
// trusted (nothing is asked, nothing verifies).
TEST_F(PasswordProviderTest, ASharedPasswordFolderIsRefused) {
    const std::string folder = config_.Path() + "/quindral";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
    std::int32_t result = -1;
    WithUser(
        std::string(platform::kChangePasswordTitle),
        [&] { result = platform::PwdChangePasswordA("SCRSAVE", 0, 0, 0); },
        [&](Window) {
            Type({"type", "abc"});
            Type({"key", "Tab"});
            Type({"type", "abc"});
            Type({"key", "Return"});
        });
    EXPECT_EQ(result, platform::PWD_FAILED);
    struct stat info {};
    EXPECT_NE(stat(platform::PasswordFilePath().c_str(), &info), 0) << "stored anyway";

    std::ofstream(platform::PasswordFilePath()) << platform::HashPassword("planted") << "\n";
    std::atomic<bool> returned = false;
    bool asked = false;
    std::thread user([&] {
        const std::string title(platform::kVerifyPasswordTitle);
        bool ended = testsupport::WaitUntil(
            [&] { return returned || testsupport::FindWindowByTitle(Probe(), title); },
            std::chrono::seconds(20));
        asked = ended && !returned;
        if (asked) {
            Type({"type", "planted"});
            Type({"key", "Return"});
        }
    });
    platform::BOOL verified = platform::VerifyScreenSavePwd(0);
    returned = true;
    user.join();
    EXPECT_EQ(verified, 0);
    EXPECT_FALSE(asked) << "asked for a password that others could have set";
}

// The message that the two entries differ shows whole at the screen's DPI:
// its lines fit the dialog's width and end above the buttons, and on the
// screen its ink lies inside that box (a line cut by the dialog's edge runs
// up to the edge).
void PasswordProviderTest::ExpectMismatchMessageShowsWhole() {
    const platform::MismatchMessagePlace place = platform::MismatchMessageLayout();
    std::string joined;
    for (const std::string& line : place.lines) {
        joined += (joined.empty() ? "" : " ") + line;
        EXPECT_LE(platform::x11::MeasureText(place.style, line).width, place.right - place.left)
            << line;
    }
    EXPECT_EQ(joined, place.text);
    EXPECT_LE(place.right, place.dialogWidth);
    EXPECT_LE(place.bottom, place.buttonsTop);

    Image shown;
    WithUser(
        std::string(platform::kChangePasswordTitle),
        [&] { platform::PwdChangePasswordA("SCRSAVE", 0, 0, 0); },
        [&](Window dialog) {
            Type({"type", "abc"});
            Type({"key", "Tab"});
            Type({"type", "abd"});
            Type({"key", "Return"});
            shown = HandledCapture(dialog);
            Type({"key", "Escape"});
        });
    ASSERT_EQ(shown.width, place.dialogWidth);
    int left = shown.width, right = -1, top = shown.height, bottom = -1;
    for (int y = 0; y < shown.height; ++y) {
        for (int x = 0; x < shown.width; ++x) {
            testsupport::Rgb c = shown.At(x, y);
            if (c.r > 150 && c.g < 90 && c.b < 90) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    ASSERT_GE(right, 0) << "no message shows";
    EXPECT_GE(left, place.left - 1);
    EXPECT_LE(right, place.right) << "the message runs past its box";
    EXPECT_GE(top, place.top);
    EXPECT_LT(bottom, place.bottom);
}

TEST_F(PasswordProviderTest, MismatchMessageShowsWhole) {
    ExpectMismatchMessageShowsWhole();
}

class PasswordProviderAt144DpiTest : public PasswordProviderTest {
protected:
    layertest::LayerOptions Options() const override { return layertest::AtXftDpi(144); }
};

TEST_F(PasswordProviderAt144DpiTest, MismatchMessageShowsWhole) {
    ASSERT_DOUBLE_EQ(platform::x11::ScreenDpi(), 144);
    ExpectMismatchMessageShowsWhole();
}

TEST(PasswordHashTest, SaltedYescryptThatMatchesOnlyItsPassword) {
    std::string first = platform::HashPassword("correct horse");
    std::string second = platform::HashPassword("correct horse");
    EXPECT_EQ(first.rfind("$y$", 0), 0u);
    EXPECT_NE(first, second) << "each hash has its own salt";
    EXPECT_EQ(first.find("correct"), std::string::npos);
    EXPECT_TRUE(platform::PasswordMatches("correct horse", first));
    EXPECT_TRUE(platform::PasswordMatches("correct horse", second));
    EXPECT_FALSE(platform::PasswordMatches("correct horsE", first));
    EXPECT_FALSE(platform::PasswordMatches("", first));
    EXPECT_FALSE(platform::PasswordMatches("correct horse", first.substr(0, first.size() - 1)));
    EXPECT_FALSE(platform::PasswordMatches("correct horse", ""));

    std::string longest(platform::kMaxPasswordBytes, 'a');
    EXPECT_TRUE(platform::PasswordMatches(longest, platform::HashPassword(longest)));
    EXPECT_EQ(platform::HashPassword(longest + "a"), "") << "beyond the hash's limit";
    EXPECT_EQ(platform::HashPassword(std::string("a\0b", 3)), "");
}

}  // namespace
