// The password's folder and the system folder take files only when they are
// private to this user: a real folder (not a symbolic link) of this user that
// neither its group nor others may write into. And two replacements of the
// same file at once never spoil each other.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/password_provider.h"
#include "platform/system_folder.h"
#include "tests/support/process.h"

namespace {

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty string, because
// the stream iterator then starts at its end.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Lists the entry names directly in `folder`, without recursing. Passing `error` makes a missing
// or unreadable folder give an empty list instead of throwing, and the rejected cases below rely
// on that.
std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

// A folder that others may write into, outside the user's folders.
struct SharedFolder {
    // Creates the folder as 0700 and then chmods it to 01777, so that the umask cannot strip bits.
    // The result is writable by anyone, with the sticky bit set.
    SharedFolder() : path(base.Path() + "/shared") {
        EXPECT_EQ(mkdir(path.c_str(), 0700), 0);
        EXPECT_EQ(chmod(path.c_str(), 01777), 0);
    }
    // Declared before `path`, so it is built first. The constructor's initializer for `path`
    // already calls base.Path().
    testsupport::TempDir base;
    std::string path;
};

// What stands where the folder goes, and whether files may go into it.
struct FolderCase {
    const char* name;
    // Builds whatever should stand at `path`. It may use the shared folder as a link target, or
    // its base as a place outside the user's folders.
    std::function<void(const std::string& path, const SharedFolder& shared)> make;
    // Whether the code under test must accept the folder: the store or copy succeeds, and the
    // folder is reported.
    bool private_;
};

// Uses mkdir and then chmod, for the same umask reason as SharedFolder. A failing ASSERT here
// returns only from this helper, not from the test.
void MakeWithMode(const std::string& path, mode_t mode) {
    ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
}

// Each case runs against both the password folder and the system folder. Only group and other
// write bits reject a plain folder, so 0755 passes while 0770, 0777 and 01777 fail. A link fails
// even when its target is private, and a regular file fails. A missing folder is expected to be
// created.
const FolderCase kFolderCases[] = {
    {"missing (made private)", [](const std::string&, const SharedFolder&) {}, true},
    {"private folder",
     [](const std::string& path, const SharedFolder&) { MakeWithMode(path, 0700); }, true},
    {"0755 folder", [](const std::string& path, const SharedFolder&) { MakeWithMode(path, 0755); },
     true},
    {"planted symbolic link to a shared folder",
     [](const std::string& path, const SharedFolder& shared) {
         // The link leads into the world-writable folder. The rejected branch then checks
         // shared.path to prove that nothing arrived through the link.
         ASSERT_EQ(symlink(shared.path.c_str(), path.c_str()), 0);
     },
     false},
    {"symbolic link to a private folder",
     [](const std::string& path, const SharedFolder& shared) {
         // The real folder lies under the shared folder's base, outside the config or data folder,
         // so only the link itself stands at `path`.
         const std::string real = shared.base.Path() + "/real";
         MakeWithMode(real, 0700);
         ASSERT_EQ(symlink(real.c_str(), path.c_str()), 0);
     },
     false},
    {"0777 folder", [](const std::string& path, const SharedFolder&) { MakeWithMode(path, 0777); },
     false},
    {"sticky 1777 folder",
     [](const std::string& path, const SharedFolder&) { MakeWithMode(path, 01777); }, false},
    {"group-writable folder",
     [](const std::string& path, const SharedFolder&) { MakeWithMode(path, 0770); }, false},
    {"regular file",
     [](const std::string& path, const SharedFolder&) { std::ofstream(path) << "x"; }, false},
};

// Runs `step` (given 0 or 1) `rounds` times on each of two threads at once;
// returns how often each thread's step failed.
std::array<int, 2> RunTwoAtOnce(int rounds, const std::function<bool(int which)>& step) {
    // Each thread increments only its own slot. The `{}` starts both counts at zero.
    std::array<std::atomic<int>, 2> failures{};
    std::atomic<bool> go = false;
    // Both threads spin on `go` until it is set after both exist, so their rounds overlap instead
    // of running one after the other.
    auto run = [&](int which) {
        while (!go) {
        }
        for (int i = 0; i < rounds; ++i) {
            if (!step(which)) {
                ++failures[which];
            }
        }
    };
    std::thread first(run, 0);
    std::thread second(run, 1);
    go = true;
    first.join();
    second.join();
    // Both joins come before the loads, so the counts are final.
    return {failures[0].load(), failures[1].load()};
}

// Sets an XDG variable for one test and takes it back.
class ScopedVariable {
public:
    // `name_` keeps only the pointer, so `name` must outlive the object; every caller here passes
    // a string literal. The overwrite flag 1 replaces any existing value.
    ScopedVariable(const char* name, const std::string& value) : name_(name) {
        setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable() { unsetenv(name_); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
};

TEST(PasswordFolderTest, TheHashIsStoredOnlyInAPrivateFolder) {
    const std::string hash = "$y$j9T$salt$hashOfTheTest";
    for (const FolderCase& c : kFolderCases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh config folder. `variable` is declared after `config`, so it is
        // destroyed before the folder is.
        testsupport::TempDir config;
        ScopedVariable variable("XDG_CONFIG_HOME", config.Path());
        SharedFolder shared;
        const std::string folder = config.Path() + "/quindral";
        c.make(folder, shared);
        // Guards the premise: the password path derives from XDG_CONFIG_HOME, so `c.make` has
        // built exactly where the store writes.
        ASSERT_EQ(platform::PasswordFilePath(), folder + "/screensaver-password");

        EXPECT_EQ(platform::StorePasswordHash(hash), c.private_);
        if (c.private_) {
            EXPECT_EQ(ReadFile(platform::PasswordFilePath()), hash + "\n");
            struct stat info {};
            ASSERT_EQ(lstat(platform::PasswordFilePath().c_str(), &info), 0);
            // Masking with 07777 drops the file-type bits, so the permissions must be exactly
            // 0600. lstat examines the path itself and does not follow a link.
            EXPECT_EQ(info.st_mode & 07777, 0600u);
            // Only the final name may remain, so any temporary used for the replacement must have
            // been renamed or removed.
            EXPECT_EQ(Names(folder), std::vector<std::string>{"screensaver-password"})
                << "no temporary file is left";
        } else {
            EXPECT_EQ(Names(shared.path), std::vector<std::string>{})
                << "stored in a shared folder";
            struct stat info {};
            // Nothing exists at the password path. In the regular-file case, stat fails because a
            // file stands where the folder should be.
            EXPECT_NE(stat(platform::PasswordFilePath().c_str(), &info), 0) << "stored anyway";
        }
    }
}

// Two password changes at once: each replacement works through a file of
// its own, so neither removes or renames the other's.
TEST(PasswordFolderTest, TwoStoresAtOnceBothSucceed) {
    testsupport::TempDir config;
    ScopedVariable variable("XDG_CONFIG_HOME", config.Path());
    const std::string hashes[2] = {"$y$j9T$first$AAAAAAAAAAAAAAAAAAAA",
                                   "$y$j9T$second$BBBBBBBBBBBBBBBBBBBB"};
    // Each thread stores its own hash 150 times, in the same folder and at the same moment.
    auto failures =
        RunTwoAtOnce(150, [&](int which) { return platform::StorePasswordHash(hashes[which]); });
    EXPECT_EQ(failures, (std::array<int, 2>{0, 0}));
    const std::string kept = ReadFile(platform::PasswordFilePath());
    // The result must be one whole hash followed by a newline, never a mix of the two.
    EXPECT_TRUE(kept == hashes[0] + "\n" || kept == hashes[1] + "\n") << kept;
    EXPECT_EQ(Names(config.Path() + "/quindral"), std::vector<std::string>{"screensaver-password"});
}

std::string GetSystemFolder() {
    char buffer[145] = {};
    std::uint32_t length = platform::GetSystemDirectoryA(buffer, sizeof buffer);
    // Returns empty on a 0 result, or when the length is at least the buffer size. For example, a
    // result of 145 in this 145-byte buffer leaves no room for the terminating zero and gives "".
    return length == 0 || length >= sizeof buffer ? std::string() : std::string(buffer, length);
}

TEST(SystemFolderPrivacyTest, OnlyAPrivateFolderIsTheSystemFolder) {
    for (const FolderCase& c : kFolderCases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir data;
        ScopedVariable variable("XDG_DATA_HOME", data.Path());
        SharedFolder shared;
        // The parent folder is made private here, so that only the last path component varies with
        // the case.
        ASSERT_EQ(mkdir((data.Path() + "/quindral").c_str(), 0700), 0);
        const std::string folder = data.Path() + "/quindral/screensavers";
        c.make(folder, shared);
        const std::string source = data.Path() + "/program";
        std::ofstream(source) << "the program";

        // The folder is reported only when it is private. Any other case reports an empty string.
        EXPECT_EQ(GetSystemFolder(), c.private_ ? folder : std::string());
        // The copy checks the folder it writes into as well.
        if (c.private_) {
            EXPECT_NO_THROW(platform::FileCopy(source, folder + "/program.scr"));
            EXPECT_EQ(ReadFile(folder + "/program.scr"), "the program");
            EXPECT_EQ(Names(folder), std::vector<std::string>{"program.scr"});
        } else {
            // FileCopy must refuse by throwing, even when called straight with a path that
            // GetSystemFolder rejected.
            EXPECT_ANY_THROW(platform::FileCopy(source, folder + "/program.scr"));
            EXPECT_EQ(Names(shared.path), std::vector<std::string>{})
                << "copied into a shared folder";
        }
    }
}

TEST(SystemFolderPrivacyTest, TwoCopiesAtOnceBothSucceed) {
    testsupport::TempDir data;
    ScopedVariable variable("XDG_DATA_HOME", data.Path());
    // No folder exists yet; the missing case above shows that GetSystemFolder then creates it.
    const std::string folder = GetSystemFolder();
    ASSERT_FALSE(folder.empty());
    const std::string sources[2] = {data.Path() + "/first", data.Path() + "/second"};
    // The two sources have distinct large contents, so comparing the whole copied file would
    // reveal a mix of the two.
    std::ofstream(sources[0]) << std::string(100000, 'a');
    std::ofstream(sources[1]) << std::string(100000, 'b');
    const std::string target = folder + "/x.scr";
    // A thrown exception counts as a failed round instead of ending the thread.
    auto failures = RunTwoAtOnce(60, [&](int which) {
        try {
            platform::FileCopy(sources[which], target);
            return true;
        } catch (const std::exception&) {
            return false;
        }
    });
    EXPECT_EQ(failures, (std::array<int, 2>{0, 0}));
    const std::string copied = ReadFile(target);
    EXPECT_TRUE(copied == ReadFile(sources[0]) || copied == ReadFile(sources[1]));
    // No temporary file from either copy is left behind.
    EXPECT_EQ(Names(folder), std::vector<std::string>{"x.scr"});
}

}  // namespace
