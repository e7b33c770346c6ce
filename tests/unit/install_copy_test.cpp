// The install copy: the running program (here, this test program) copied
// into the per-user system folder as <name>.scr.
#include "host/install_copy.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/app.h"
#include "platform/system_folder.h"
#include "tests/support/process.h"

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class InstallCopyTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The layer learns the running program's folder and name at start;
        // without a display it stops there.
        unsetenv("DISPLAY");
        static char name[] = "unit_tests";
        char* argv[] = {name, nullptr};
        platform::Initialise(1, argv);
        setenv("XDG_DATA_HOME", data_.Path().c_str(), 1);
    }
    void TearDown() override { unsetenv("XDG_DATA_HOME"); }

    std::string SystemFolder() const { return data_.Path() + "/quindral/screensavers"; }
    // The folder as the platform reports it (and makes it).
    std::string GetFolder() const {
        char buffer[145] = {};
        std::uint32_t length = platform::GetSystemDirectoryA(buffer, sizeof buffer);
        return std::string(buffer, std::min<std::size_t>(length, sizeof buffer));
    }

    testsupport::TempDir data_;
};

TEST_F(InstallCopyTest, CopiesTheProgramAsNameDotScr) {
    EXPECT_EQ(GetFolder(), SystemFolder());
    struct stat info {};
    ASSERT_EQ(stat(SystemFolder().c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // This test program: unit_tests in the tests' build folder.
    const std::string program = QUINDRAL_HELPER_DIR "/unit_tests";
    const std::string target = SystemFolder() + "/unit_tests.scr";
    ekran_koruyucu_yap();
    std::string copied = ReadFile(target);
    EXPECT_GT(copied.size(), 0u);
    EXPECT_TRUE(copied == ReadFile(program)) << "the copy differs from " << program;
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    EXPECT_NE(info.st_mode & 0100, 0u) << "the copy is a program";

    // An older copy is replaced.
    std::ofstream(target) << "old";
    ekran_koruyucu_yap();
    EXPECT_TRUE(ReadFile(target) == ReadFile(program));
}

TEST_F(InstallCopyTest, AFolderThatCannotBeMadeIsAnError) {
    std::ofstream(data_.Path() + "/file") << "not a folder";
    setenv("XDG_DATA_HOME", (data_.Path() + "/file").c_str(), 1);
    EXPECT_ANY_THROW(ekran_koruyucu_yap());
}

TEST_F(InstallCopyTest, FailuresReachTheCallerAsErrors) {
    // A folder stands where the copy goes: the copy cannot replace it.
    const std::string target = SystemFolder() + "/unit_tests.scr";
    ASSERT_EQ(GetFolder(), SystemFolder());
    ASSERT_EQ(mkdir(target.c_str(), 0700), 0);
    EXPECT_ANY_THROW(ekran_koruyucu_yap());
    struct stat info {};
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));

    // The system folder's path does not fit the 145-character buffer.
    std::string deep = data_.Path() + "/" + std::string(140, 'd');
    setenv("XDG_DATA_HOME", deep.c_str(), 1);
    EXPECT_ANY_THROW(ekran_koruyucu_yap());
}

TEST(SystemFolderTest, ASmallBufferGetsTheSizeNeeded) {
    testsupport::TempDir data;
    setenv("XDG_DATA_HOME", data.Path().c_str(), 1);
    std::string folder = data.Path() + "/quindral/screensavers";
    char buffer[8] = {'#', '#', '#', '#', '#', '#', '#', '#'};
    EXPECT_EQ(platform::GetSystemDirectoryA(buffer, sizeof buffer), folder.size() + 1);
    EXPECT_EQ(buffer[0], '#');
    unsetenv("XDG_DATA_HOME");
}

}  // namespace
