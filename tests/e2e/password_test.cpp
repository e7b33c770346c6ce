// The "/A" mode end to end: the real program started with a stand-in host's
// window id under its own X server, the password typed with real keys, and
// the kept file looked at afterwards.
#include <gtest/gtest.h>

// After gtest: Xlib's macros None and Bool would break its names.
#include <X11/Xutil.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/password_provider.h"
#include "tests/support/keymap.h"
#include "tests/support/probe.h"
#include "tests/support/process.h"
#include "tests/support/xdotool.h"
#include "tests/support/xserver.h"

namespace {

using namespace std::chrono_literals;
using testsupport::Process;
using testsupport::TempDir;
using testsupport::XServer;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct FileState {
    bool exists = false;
    unsigned mode = 0;
    std::string text;
};

FileState StateOf(const std::string& path) {
    FileState state;
    struct stat info {};
    if (lstat(path.c_str(), &info) == 0) {
        state.exists = true;
        state.mode = info.st_mode & 07777;
        if (S_ISREG(info.st_mode)) {
            state.text = ReadFile(path);
        }
    }
    return state;
}

class PasswordTest : public ::testing::Test {
protected:
    void SetUp() override {
        host_ = std::make_unique<Process>(
            std::vector<std::string>{QUINDRAL_HELPER_DIR "/titled_window", "Stand-in host"},
            std::map<std::string, std::string>{{"DISPLAY", server_.DisplayName()}});
        ASSERT_TRUE(testsupport::WaitUntil([&] {
            return host_->Stdout().find('\n') != std::string::npos;
        })) << host_->Stderr();
        hostId_ = std::stoul(host_->Stdout());
    }

    std::string PasswordFile() const { return config_.Path() + "/quindral/screensaver-password"; }

    // Starts the program with `arguments` ("{id}" stands for the host's id).
    void Start(std::vector<std::string> arguments) {
        for (std::string& argument : arguments) {
            if (auto at = argument.find("{id}"); at != std::string::npos) {
                argument.replace(at, 4, std::to_string(hostId_));
            }
        }
        arguments.insert(arguments.begin(), QUINDRAL_BINARY);
        program_ = std::make_unique<Process>(
            arguments, std::map<std::string, std::string>{{"DISPLAY", server_.DisplayName()},
                                                          {"XDG_CONFIG_HOME", config_.Path()},
                                                          {"HOME", config_.Path()}});
    }

    // The change dialog once it is on the screen and holds the keyboard.
    std::optional<Window> WaitForDialog() {
        const std::string title(platform::kChangePasswordTitle);
        std::optional<Window> dialog;
        bool ready = testsupport::WaitUntil([&] {
            dialog = testsupport::FindWindowByTitle(server_.Probe(), title);
            if (!dialog) {
                return false;
            }
            auto geometry = testsupport::GetGeometry(server_.Probe(), *dialog);
            return geometry && geometry->viewable &&
                   testsupport::FocusWindow(server_.Probe()) == *dialog;
        });
        EXPECT_TRUE(ready) << "no dialog took the keyboard\n" << program_->Stderr();
        return ready ? dialog : std::nullopt;
    }

    void Xdotool(const std::vector<std::string>& arguments) {
        testsupport::Xdotool(server_, arguments);
    }

    void TypeBoth(const std::string& first, const std::string& second,
                  const std::string& delay = "5") {
        Xdotool({"type", "--delay", delay, first});
        Xdotool({"key", "Tab"});
        Xdotool({"type", "--delay", delay, second});
        Xdotool({"key", "Return"});
    }

    void ExpectEnded() {
        ASSERT_TRUE(program_->WaitExit(20s)) << "the program did not end";
        EXPECT_EQ(program_->ExitStatus(), 0) << program_->Stderr();
    }

    // Pixels of the dialog in the message's red.
    int RedPixels(Window dialog) {
        testsupport::Image image = testsupport::Capture(server_.Probe(), dialog);
        int count = 0;
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) {
                testsupport::Rgb c = image.At(x, y);
                count += c.r > 150 && c.g < 90 && c.b < 90 ? 1 : 0;
            }
        }
        return count;
    }

    // An earlier password's file, as the provider keeps it.
    void StoreOldPassword() {
        mkdir((config_.Path() + "/quindral").c_str(), 0700);
        std::ofstream(PasswordFile()) << platform::HashPassword("old password") << "\n";
        chmod(PasswordFile().c_str(), 0600);
    }

    XServer server_;
    TempDir config_;
    std::unique_ptr<Process> host_;
    unsigned long hostId_ = 0;
    std::unique_ptr<Process> program_;
};

struct ChangeCase {
    const char* label;
    std::vector<std::string> arguments;
    std::string typed;
    std::string kept;  // the password whose hash is kept
    bool transientForHost;
    bool windowManager = false;
};

std::ostream& operator<<(std::ostream& out, const ChangeCase& c) {
    return out << c.label;
}

class PasswordChangeTest : public PasswordTest, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(PasswordChangeTest, KeepsOnlyASaltedHash) {
    const ChangeCase& c = GetParam();
    ASSERT_TRUE(testsupport::AddKeysFor(server_.Probe(), c.typed));
    if (c.windowManager) {
        server_.StartWindowManager();
    }
    Start(c.arguments);
    auto dialog = WaitForDialog();
    ASSERT_TRUE(dialog);
    Window owner = 0;
    XGetTransientForHint(server_.Probe(), *dialog, &owner);
    EXPECT_EQ(owner, c.transientForHost ? hostId_ : 0UL);

    TypeBoth(c.typed, c.typed, c.typed.size() > 1000 ? "0" : "5");
    ExpectEnded();
    FileState kept = StateOf(PasswordFile());
    ASSERT_TRUE(kept.exists);
    EXPECT_EQ(kept.mode, 0600u);
    EXPECT_EQ(StateOf(config_.Path() + "/quindral").mode, 0700u);
    EXPECT_EQ(kept.text.rfind("$y$", 0), 0u) << "a yescrypt hash";
    EXPECT_EQ(kept.text.find(c.typed.substr(0, 5)), std::string::npos);
    std::string hash = kept.text.substr(0, kept.text.find('\n'));
    EXPECT_TRUE(platform::PasswordMatches(c.kept, hash));
    EXPECT_FALSE(platform::PasswordMatches(c.kept + "x", hash));
    EXPECT_EQ(program_->Stderr().find(c.typed.substr(0, 5)), std::string::npos);
    EXPECT_EQ(program_->Stdout().find(c.typed.substr(0, 5)), std::string::npos);
    // Nothing else is left in the folder (no temporary file).
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(config_.Path() + "/quindral")) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"screensaver-password"});
}

const ChangeCase kChangeCases[] = {
    {"host id", {"/A", "{id}"}, "Tr0ub4dor&3 x!", "Tr0ub4dor&3 x!", true},
    {"host id under openbox", {"/A", "{id}"}, "Tr0ub4dor&3 x!", "Tr0ub4dor&3 x!", true, true},
    {"id without a blank", {"/a{id}"}, "pass word", "pass word", true},
    {"no handle", {"/A"}, "pass word", "pass word", false},
    {"colon stops the handle", {"/a:{id}"}, "pass word", "pass word", false},
    {"non-ASCII letters", {"/A", "{id}"}, "Şifre ğüç řž", "Şifre ğüç řž", true},
    // The fields take as much as the hash can hold and no more.
    {"10000 characters",
     {"/A", "{id}"},
     std::string(10000, 'q'),
     std::string(platform::kMaxPasswordBytes, 'q'),
     true},
};

INSTANTIATE_TEST_SUITE_P(Cases, PasswordChangeTest, ::testing::ValuesIn(kChangeCases));

// Two entries that differ: the dialog says so and stays, the kept file is
// untouched; the user then types a matching pair, which is kept.
TEST_F(PasswordTest, AMismatchSaysSoAndLetsTheUserTryAgain) {
    StoreOldPassword();
    FileState old = StateOf(PasswordFile());
    Start({"/A", "{id}"});
    auto dialog = WaitForDialog();
    ASSERT_TRUE(dialog);
    int redBefore = RedPixels(*dialog);
    TypeBoth("first try", "first trx");
    EXPECT_TRUE(testsupport::WaitUntil([&] { return RedPixels(*dialog) > redBefore + 50; }))
        << "the dialog shows no message";
    EXPECT_TRUE(program_->Running()) << "the dialog stays up";
    FileState afterMismatch = StateOf(PasswordFile());
    EXPECT_EQ(afterMismatch.text, old.text);

    TypeBoth("second try", "second try");
    ExpectEnded();
    std::string kept = ReadFile(PasswordFile());
    EXPECT_TRUE(platform::PasswordMatches("second try", kept.substr(0, kept.find('\n'))));
}

// Escape, the Cancel button and a close request leave the kept file as it was.
TEST_F(PasswordTest, CancelChangesNothing) {
    StoreOldPassword();
    FileState old = StateOf(PasswordFile());
    const std::vector<std::function<void(Window)>> cancels = {
        [&](Window) {
            Xdotool({"key", "Escape"});
        },
        [&](Window dialog) {
            // The Cancel button: the rightmost of the two at the bottom.
            auto geometry = testsupport::GetGeometry(server_.Probe(), dialog);
            ASSERT_TRUE(geometry);
            Xdotool({"mousemove", std::to_string(geometry->x + geometry->width - 16 - 40),
                     std::to_string(geometry->y + geometry->height - 16 - 13), "click", "1"});
        },
        [&](Window dialog) { testsupport::SendCloseRequest(server_.Probe(), dialog); },
    };
    for (std::size_t i = 0; i < cancels.size(); ++i) {
        SCOPED_TRACE("way " + std::to_string(i));
        Start({"/A", "{id}"});
        auto dialog = WaitForDialog();
        ASSERT_TRUE(dialog);
        Xdotool({"type", "new password"});
        Xdotool({"key", "Tab"});
        Xdotool({"type", "new password"});
        cancels[i](*dialog);
        ExpectEnded();
        FileState now = StateOf(PasswordFile());
        EXPECT_EQ(now.text, old.text);
        EXPECT_EQ(now.mode, 0600u);
    }
}

// The host's window going away while the dialog is up changes nothing for
// the dialog, and no X error is reported.
TEST_F(PasswordTest, AHostThatGoesAwayLeavesTheDialogWorking) {
    Start({"/A", "{id}"});
    auto dialog = WaitForDialog();
    ASSERT_TRUE(dialog);
    host_->Kill();
    ASSERT_TRUE(testsupport::WaitUntil(
        [&] { return !testsupport::GetGeometry(server_.Probe(), hostId_).has_value(); }));
    TypeBoth("after the host", "after the host");
    ExpectEnded();
    std::string kept = ReadFile(PasswordFile());
    EXPECT_TRUE(platform::PasswordMatches("after the host", kept.substr(0, kept.find('\n'))));
    EXPECT_EQ(program_->Stderr(), "");
}

// A password folder planted as a symbolic link to a folder that anyone may
// write into: the change stores nothing, there or anywhere.
TEST_F(PasswordTest, APlantedFolderLinkTakesNoHash) {
    TempDir elsewhere;
    const std::string shared = elsewhere.Path() + "/shared";
    ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
    ASSERT_EQ(chmod(shared.c_str(), 0777), 0);
    ASSERT_EQ(symlink(shared.c_str(), (config_.Path() + "/quindral").c_str()), 0);
    Start({"/A", "{id}"});
    auto dialog = WaitForDialog();
    ASSERT_TRUE(dialog);
    TypeBoth("planted link", "planted link");
    ExpectEnded();
    EXPECT_TRUE(std::filesystem::is_empty(shared)) << "the hash went into the shared folder";
    EXPECT_TRUE(std::filesystem::is_symlink(config_.Path() + "/quindral"));
}

}  // namespace
