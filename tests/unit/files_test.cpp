// The file-system services on real folders under a temporary folder.
#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/private_folder.h"
#include "tests/support/process.h"

namespace {

// Uses lstat, so a symbolic link counts as present even when its target is gone; the tests below
// rely on this to see whether the link itself was removed.
bool Exists(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

// Permission bits of a path, not following a symbolic link.
unsigned Mode(const std::string& path) {
    // EXPECT rather than ASSERT because an ASSERT cannot return from a function that returns a
    // value; when lstat fails, the zeroed struct gives mode 0, which fails the caller's comparison
    // as well.
    struct stat info {};
    EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

void WriteFile(const std::string& path, const std::string& text) {
    // The temporary stream is flushed and closed at the end of this statement, so the check and
    // any later read see the whole text.
    std::ofstream(path) << text;
    ASSERT_TRUE(Exists(path)) << path;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Sets environment variables for one scope and puts the old values back.
class ScopedEnvironment {
public:
    // Saves each variable's current value, or nullopt when it is unset, before setting it; a
    // nullopt in `values` unsets the variable for the scope.
    ScopedEnvironment(std::vector<std::pair<std::string, std::optional<std::string>>> values) {
        for (const auto& [name, value] : values) {
            const char* old = std::getenv(name.c_str());
            saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
            Set(name, value);
        }
    }
    // Puts back every saved value, unsetting the ones that were absent before.
    ~ScopedEnvironment() {
        for (const auto& [name, value] : saved_) {
            Set(name, value);
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    static void Set(const std::string& name, const std::optional<std::string>& value) {
        if (value) {
            setenv(name.c_str(), value->c_str(), 1);
        } else {
            unsetenv(name.c_str());
        }
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(Files, TextureFolderFollowsTheEnvironment) {
    using Var = std::optional<std::string>;
    struct Case {
        const char* name;
        Var runtime;  // XDG_RUNTIME_DIR; "@" stands for the test's folder
        Var cache;    // XDG_CACHE_HOME
        Var home;     // HOME
        std::string expected;
        // A cache folder that the call is expected to create with mode 0700.
        std::string created;
    };
    const std::nullopt_t unset = std::nullopt;
    // Each case gives where the texture folder should land: the runtime folder first, then the
    // cache folder, then HOME/.cache; an empty `created` skips the mode check.
    const Case cases[] = {
        {"runtime folder first", "@/run", "@/cache", "@/home", "@/run/tessiro", ""},
        {"trailing slashes dropped", "@/run//", unset, "@/home", "@/run/tessiro", ""},
        {"no runtime folder: cache", unset, "@/cache", "@/home", "@/cache/tessiro", ""},
        {"empty runtime variable ignored", "", "@/cache", "@/home", "@/cache/tessiro", ""},
        {"relative runtime variable ignored", "run", "@/cache", "@/home", "@/cache/tessiro", ""},
        {"runtime folder that does not exist", "@/gone", "@/cache", "@/home", "@/cache/tessiro",
         ""},
        {"missing cache folder is made", unset, "@/newcache", "@/home", "@/newcache/tessiro",
         "@/newcache"},
        {"nothing but home", unset, unset, "@/home", "@/home/.cache/tessiro", "@/home/.cache"},
        {"empty cache variable ignored", unset, "", "@/home", "@/home/.cache/tessiro",
         "@/home/.cache"},
        {"relative cache variable ignored", "", "cache", "@/home", "@/home/.cache/tessiro",
         "@/home/.cache"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder per case, so a cache folder created by one case cannot satisfy the next.
        testsupport::TempDir dir;
        for (const char* folder : {"/run", "/cache", "/home"}) {
            ASSERT_EQ(mkdir((dir.Path() + folder).c_str(), 0700), 0);
        }
        // Turns a leading "@" into the case's folder, e.g. "@/run" into the TempDir path plus
        // "/run"; unset, empty and relative values pass through as they are.
        auto place = [&](const Var& value) -> Var {
            if (value && !value->empty() && (*value)[0] == '@') {
                return dir.Path() + value->substr(1);
            }
            return value;
        };
        // The three variables change only for this iteration and are restored when `environment`
        // goes out of scope at its end.
        const ScopedEnvironment environment({{"XDG_RUNTIME_DIR", place(c.runtime)},
                                             {"XDG_CACHE_HOME", place(c.cache)},
                                             {"HOME", place(c.home)}});
        const std::string folder = platform::TextureFolder();
        EXPECT_EQ(folder, *place(c.expected));
        EXPECT_FALSE(Exists(folder)) << "the folder itself is left to MkDir";
        // Only the cases whose cache folder is missing expect TextureFolder to create it with mode
        // 0700.
        if (!c.created.empty()) {
            EXPECT_EQ(Mode(*place(c.created)), 0700u);
        }
    }
}

TEST(Files, MkDirMakesAPrivateFolderOnce) {
    testsupport::TempDir dir;
    const std::string folder = dir.Path() + "/tessiro";
    // MkDir succeeds only when it creates the folder: false for an existing folder, a missing
    // parent and an existing regular file.
    ASSERT_TRUE(platform::MkDir(folder));
    EXPECT_EQ(Mode(folder), 0700u);
    EXPECT_FALSE(platform::MkDir(folder));
    EXPECT_FALSE(platform::MkDir(dir.Path() + "/missing/tessiro"));
    WriteFile(dir.Path() + "/file", "x");
    EXPECT_FALSE(platform::MkDir(dir.Path() + "/file"));
}

TEST(Files, RmDirRemovesOnlyAnEmptyFolder) {
    testsupport::TempDir dir;
    const std::string folder = dir.Path() + "/tessiro";
    ASSERT_TRUE(platform::MkDir(folder));
    WriteFile(folder + "/other", "kept");
    // A folder with a file in it stays, and the file with it; RmDir succeeds only once it is
    // empty, and fails when the folder is already gone.
    EXPECT_FALSE(platform::RmDir(folder));
    EXPECT_EQ(ReadFile(folder + "/other"), "kept");
    ASSERT_TRUE(platform::Kill(folder + "/other"));
    EXPECT_TRUE(platform::RmDir(folder));
    EXPECT_FALSE(Exists(folder));
    EXPECT_FALSE(platform::RmDir(folder));
}

TEST(Files, KillDeletesAFileButNeverALinksTarget) {
    testsupport::TempDir dir;
    const std::string file = dir.Path() + "/file";
    WriteFile(file, "x");
    EXPECT_TRUE(platform::Kill(file));
    EXPECT_FALSE(Exists(file));
    // Kill reports false for a path that no longer exists.
    EXPECT_FALSE(platform::Kill(file));

    const std::string target = dir.Path() + "/target";
    const std::string link = dir.Path() + "/link";
    WriteFile(target, "precious");
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    // Removing a symbolic link must leave the file it points to untouched.
    EXPECT_TRUE(platform::Kill(link));
    EXPECT_FALSE(Exists(link));
    EXPECT_EQ(ReadFile(target), "precious");

    ASSERT_TRUE(platform::MkDir(dir.Path() + "/folder"));
    // Kill refuses a folder and leaves it in place.
    EXPECT_FALSE(platform::Kill(dir.Path() + "/folder"));
    EXPECT_TRUE(Exists(dir.Path() + "/folder"));
}

TEST(Files, IsPrivateFolderRefusesWhatOthersCouldPlantOrWrite) {
    struct Case {
        const char* name;
        std::function<void(const std::string& path, const std::string& base)> make;
        bool expected;
    };
    // Readable but not writable by others is accepted (0755); any symbolic link, a folder writable
    // by group or others, a regular file and a missing path are refused.
    const Case cases[] = {
        {"folder made by MkDir",
         [](const std::string& path, const std::string&) { ASSERT_TRUE(platform::MkDir(path)); },
         true},
        {"0755 folder",
         [](const std::string& path, const std::string&) {
             ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
         },
         true},
        {"symbolic link to a private folder",
         [](const std::string& path, const std::string& base) {
             ASSERT_TRUE(platform::MkDir(base + "/real"));
             ASSERT_EQ(symlink((base + "/real").c_str(), path.c_str()), 0);
         },
         false},
        {"0777 folder",
         [](const std::string& path, const std::string&) {
             ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
             ASSERT_EQ(chmod(path.c_str(), 0777), 0);
         },
         false},
        {"group-writable folder",
         [](const std::string& path, const std::string&) {
             ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
             ASSERT_EQ(chmod(path.c_str(), 0770), 0);
         },
         false},
        {"regular file", [](const std::string& path, const std::string&) { WriteFile(path, "x"); },
         false},
        {"missing", [](const std::string&, const std::string&) {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        const std::string path = dir.Path() + "/tessiro";
        // `base` lets a case create things beside the path, such as the real folder that the link
        // points to.
        c.make(path, dir.Path());
        EXPECT_EQ(platform::IsPrivateFolder(path), c.expected);
    }
}

TEST(Files, IsPrivateFolderRefusesAFolderOfAnotherOwner) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "giving a folder to another user needs root";
    }
    testsupport::TempDir dir;
    const std::string path = dir.Path() + "/tessiro";
    ASSERT_TRUE(platform::MkDir(path));
    // Hands the folder to user and group 65534 while keeping its 0700 mode, so only the owner
    // differs from a folder MkDir made.
    ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
    EXPECT_FALSE(platform::IsPrivateFolder(path));
}

}  // namespace
