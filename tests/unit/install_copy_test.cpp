// The viewer window's install copy: the running program's own file copied
// into the per-user system folder as <name>.scr. In this test program, and
// in a small program copied under names with dots and run as a process.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "platform/app.h"
#include "platform/system_folder.h"
#include "tests/support/process.h"
#include "viewer/form1.h"

namespace {

using namespace std::chrono_literals;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool IsProgramFile(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 0100) != 0;
}

// The install copy run in this test program, unit_tests.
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

    void InstallCopy() { TheForm1().ekran_koruyucu_yap(); }

    testsupport::TempDir data_;
    // This test program's own file, and where its copy goes.
    const std::string program_ = QUINDRAL_HELPER_DIR "/unit_tests";
    const std::string target_ = data_.Path() + "/quindral/screensavers/unit_tests.scr";
};

TEST_F(InstallCopyTest, CopiesTheRunningProgramAsNameDotScrReplacingAnOlderCopy) {
    InstallCopy();
    const std::string program = ReadFile(program_);
    ASSERT_GT(program.size(), 0u);
    EXPECT_TRUE(ReadFile(target_) == program) << "the copy differs from " << program_;
    EXPECT_TRUE(IsProgramFile(target_));
    struct stat info {};
    ASSERT_EQ(stat((data_.Path() + "/quindral/screensavers").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    std::ofstream(target_) << "old";
    InstallCopy();
    EXPECT_TRUE(ReadFile(target_) == program);
}

TEST_F(InstallCopyTest, ATargetThatCannotBeWrittenReachesTheCaller) {
    // A folder stands where the copy goes: the copy cannot replace it.
    ASSERT_TRUE(std::filesystem::create_directories(target_));
    EXPECT_THROW(InstallCopy(), std::system_error);
    EXPECT_TRUE(std::filesystem::is_directory(target_));
}

// The system folder's path is written into a buffer of 145 characters with
// its closing zero: 144 characters fit, 145 or more reach the caller as an
// error, and so does a folder that cannot be made.
TEST_F(InstallCopyTest, ASystemFolderPathOf145CharactersOrMoreReachesTheCaller) {
    const std::string tail = "/quindral/screensavers";
    const std::size_t base = data_.Path().size() + 1 + tail.size();  // "<data>/" ... tail
    ASSERT_LT(base, 140u) << "the temporary folder's path is too long for this test";
    for (std::size_t length : {144u, 145u, 146u, 300u}) {
        SCOPED_TRACE(std::to_string(length) + " characters");
        const std::string dataHome = data_.Path() + "/" + std::string(length - base, 'd');
        const std::string folder = dataHome + tail;
        ASSERT_EQ(folder.size(), length);
        setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
        if (length < 145) {
            EXPECT_NO_THROW(InstallCopy());
            EXPECT_TRUE(IsProgramFile(folder + "/unit_tests.scr"));
        } else {
            EXPECT_THROW(InstallCopy(), std::runtime_error);
            EXPECT_FALSE(std::filesystem::exists(folder + "/unit_tests.scr"));
        }
    }

    std::ofstream(data_.Path() + "/file") << "not a folder";
    setenv("XDG_DATA_HOME", (data_.Path() + "/file").c_str(), 1);
    EXPECT_THROW(InstallCopy(), std::runtime_error);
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

// A program file under a name of its own, in a folder of its own, run as a
// process that makes its install copy.
class NamedProgram {
public:
    explicit NamedProgram(const std::string& name)
        : folder_(root_.Path() + "/bin.d"), file_(folder_ + "/" + name) {
        std::filesystem::create_directories(folder_);
        std::filesystem::copy_file(QUINDRAL_HELPER_DIR "/install_copy_program", file_);
    }

    // Runs it with the data home under its own temporary folder; true when
    // it ended.
    bool Run(const std::vector<std::string>& options = {}) {
        std::vector<std::string> argv = {file_};
        argv.insert(argv.end(), options.begin(), options.end());
        process_ = std::make_unique<testsupport::Process>(
            argv, std::map<std::string, std::string>{{"DISPLAY", "\x01"},
                                                     {"XDG_DATA_HOME", DataHome()}});
        return process_->WaitExit(60s);
    }

    const std::string& Folder() const { return folder_; }
    const std::string& File() const { return file_; }
    std::string DataHome() const { return root_.Path() + "/data"; }
    std::string SystemFolder() const { return DataHome() + "/quindral/screensavers"; }
    testsupport::Process& Process() { return *process_; }

private:
    testsupport::TempDir root_;
    std::string folder_;
    std::string file_;
    std::unique_ptr<testsupport::Process> process_;
};

struct NameCase {
    const char* program;
    const char* copy;  // the file name in the system folder, written by hand
};

std::ostream& operator<<(std::ostream& out, const NameCase& c) {
    return out << c.program;
}

class InstallCopyNameTest : public ::testing::TestWithParam<NameCase> {};

// A program file's name has no extension here: the name is the whole file
// name, and ".scr" is added to all of it.
TEST_P(InstallCopyNameTest, TheProgramsOwnFileIsCopiedUnderItsWholeName) {
    NamedProgram program(GetParam().program);
    ASSERT_TRUE(program.Run()) << "the program did not end";
    testsupport::Process& process = program.Process();
    EXPECT_EQ(process.ExitStatus(), 0) << process.Stderr();
    EXPECT_EQ(process.Stdout(), program.Folder() + "\n" + GetParam().program + "\n");

    const std::string target = program.SystemFolder() + "/" + GetParam().copy;
    EXPECT_TRUE(ReadFile(target) == ReadFile(program.File())) << target;
    EXPECT_TRUE(IsProgramFile(target));
    int files = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator(program.SystemFolder())) {
        ++files;
    }
    EXPECT_EQ(files, 1) << "one copy, nothing beside it";
}

INSTANTIATE_TEST_SUITE_P(Names, InstallCopyNameTest,
                         ::testing::Values(NameCase{"quindral-1.0", "quindral-1.0.scr"},
                                           NameCase{"x.bin", "x.bin.scr"},
                                           NameCase{"x.exe", "x.exe.scr"},
                                           NameCase{"saver.", "saver..scr"}),
                         [](const ::testing::TestParamInfo<NameCase>& param) {
                             return "case" + std::to_string(param.index);
                         });

// The program's file is gone when the copy runs: the error reaches the
// caller and nothing is copied.
TEST(InstallCopyMissingSourceTest, TheErrorReachesTheCaller) {
    NamedProgram program("quindral-1.0");
    ASSERT_TRUE(program.Run({"--remove-self"})) << "the program did not end";
    testsupport::Process& process = program.Process();
    EXPECT_EQ(process.ExitStatus(), 1) << process.Stderr();
    EXPECT_NE(process.Stderr().find("install copy failed: cannot read " + program.Folder() +
                                    "/quindral-1.0"),
              std::string::npos)
        << process.Stderr();
    EXPECT_FALSE(std::filesystem::exists(program.SystemFolder() + "/quindral-1.0.scr"));
}

}  // namespace
