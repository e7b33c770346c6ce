// The registry reader over real REGEDIT4 files in a temporary config folder,
// and the host's RegReadValue and PasswordRequired on top of it.
#include "platform/registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "host/host_services.h"
#include "tests/support/process.h"

namespace {

using EkranKoruYordam::PasswordRequired;
using EkranKoruYordam::RegReadValue;

// A private $XDG_CONFIG_HOME holding quindral/registry.reg.
class RegistryFile {
public:
    // Points XDG_CONFIG_HOME at a fresh folder and makes quindral in it. Nothing is written until
    // Write, so a new object stands for a registry with no file.
    RegistryFile() {
        setenv("XDG_CONFIG_HOME", folder_.Path().c_str(), 1);
        mkdir((folder_.Path() + "/quindral").c_str(), 0700);
    }
    ~RegistryFile() { unsetenv("XDG_CONFIG_HOME"); }
    RegistryFile(const RegistryFile&) = delete;
    RegistryFile& operator=(const RegistryFile&) = delete;

    // Replaces the whole file in binary mode, so "\r\n" line ends reach the parser exactly as
    // written.
    void Write(const std::string& text) const {
        std::ofstream(platform::RegistryFilePath(), std::ios::binary) << text;
    }

private:
    testsupport::TempDir folder_;
};

const char* const kRootNames[] = {
    "HKEY_CLASSES_ROOT",     "HKEY_CURRENT_USER",   "HKEY_LOCAL_MACHINE", "HKEY_USERS",
    "HKEY_PERFORMANCE_DATA", "HKEY_CURRENT_CONFIG", "HKEY_DYN_DATA"};

// A file in which every root has the key Control Panel\Desktop with one
// value line.
std::string FileWithValue(const std::string& valueLine) {
    // Gives every root its own section with the same value line, so any admitted root finds the
    // value. Lines end in "\r\n", which the parser must accept.
    std::string text = "REGEDIT4\r\n";
    for (const char* root : kRootNames) {
        text += std::string("\r\n[") + root + "\\Control Panel\\Desktop]\r\n" + valueLine + "\r\n";
    }
    return text;
}

struct ReadCase {
    const char* label;
    std::int32_t root;
    std::string valueLine;  // the ScreenSaveUsePassword line under every root
    std::string text;       // RegReadValue(root, "Control Panel\Desktop", ...)
    bool required;          // PasswordRequired(), which reads HKEY_CURRENT_USER
    // False for roots outside the seven; RegReadValue must then make no registry call at all.
    bool touchesRegistry = true;
};

// Lets gtest print a case by its label.
std::ostream& operator<<(std::ostream& out, const ReadCase& c) {
    return out << c.label;
}

const std::int32_t kHkcu = platform::HKEY_CURRENT_USER;

// Quoted("1") gives "ScreenSaveUsePassword"="1".
std::string Quoted(const std::string& text) {
    return "\"ScreenSaveUsePassword\"=\"" + text + "\"";
}

// Across these cases, PasswordRequired is true when the text, after blanks, begins with a nonzero
// number: "001" and " 2 x" require a password, while "000", "0" and "yes" do not. The cases with
// roots outside the seven still expect true, because HKEY_CURRENT_USER in the file holds "1". For
// example, dword 0x4d2 is 1234 and keeps "123", and 0xffffffff (4294967295) keeps "429".
const ReadCase kReadCases[] = {
    // Outside the seven roots nothing is read, though the file has the value.
    {"root 0", 0, "\"ScreenSaveUsePassword\"=\"1\"", "", true, false},
    {"root 0x80000007", static_cast<std::int32_t>(0x80000007u), "\"ScreenSaveUsePassword\"=\"1\"",
     "", true, false},
    {"root 0x7fffffff", 0x7fffffff, "\"ScreenSaveUsePassword\"=\"1\"", "", true, false},
    {"first root admitted", platform::HKEY_CLASSES_ROOT, "\"ScreenSaveUsePassword\"=\"abc\"", "abc",
     false},
    {"last root admitted", platform::HKEY_DYN_DATA, "\"ScreenSaveUsePassword\"=\"abc\"", "abc",
     false},
    // Numbers: three digits, zero-padded, and only the three leading ones.
    {"dword 0", kHkcu, "\"ScreenSaveUsePassword\"=dword:00000000", "000", false},
    {"dword 1", kHkcu, "\"ScreenSaveUsePassword\"=dword:00000001", "001", true},
    {"dword 999", kHkcu, "\"ScreenSaveUsePassword\"=dword:000003e7", "999", true},
    {"dword 1000", kHkcu, "\"ScreenSaveUsePassword\"=dword:000003E8", "100", true},
    {"dword 1234", kHkcu, "\"ScreenSaveUsePassword\"=dword:000004d2", "123", true},
    // 999999999 held in single precision is 1000000000.
    {"dword in single precision", kHkcu, "\"ScreenSaveUsePassword\"=dword:3b9ac9ff", "100", true},
    {"dword 0xffffffff", kHkcu, "\"ScreenSaveUsePassword\"=dword:ffffffff", "429", true},
    // Strings lose their closing zero.
    {"string of one character", kHkcu, Quoted("1"), "1", true},
    {"string 0", kHkcu, Quoted("0"), "0", false},
    {"string with no leading number", kHkcu, Quoted("yes"), "yes", false},
    {"string with a number after blanks", kHkcu, Quoted(" 2 x"), " 2 x", true},
    {"string with escapes", kHkcu, Quoted("a\\\"b\\\\c"), "a\"b\\c", false},
    {"empty string", kHkcu, Quoted(""), "", false},
    {"string of 254 characters", kHkcu, Quoted(std::string(253, 'x') + "7"),
     std::string(253, 'x') + "7", false},
    {"string of 255 characters", kHkcu, Quoted("1" + std::string(254, 'x')), "", false},
    {"missing value", kHkcu, "\"ScreenSaveTimeOut\"=\"1\"", "", false},
    {"malformed line", kHkcu, "\"ScreenSaveUsePassword\"=\"1", "", false},
    {"value name in other case", kHkcu, "\"screensaveusepassword\"=\"1\"", "1", true},
};

class RegReadValueTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(RegReadValueTest, ReadsAsTheHostExpects) {
    const ReadCase& c = GetParam();
    RegistryFile file;
    file.Write(FileWithValue(c.valueLine));

    // The difference of the global counter isolates the calls made by this one read.
    int callsBefore = platform::RegistryCallCount();
    EXPECT_EQ(RegReadValue(c.root, "Control Panel\\Desktop", "ScreenSaveUsePassword"), c.text);
    int calls = platform::RegistryCallCount() - callsBefore;
    if (c.touchesRegistry) {
        EXPECT_EQ(calls, 3) << "open, query and close";
    } else {
        EXPECT_EQ(calls, 0) << "the registry was touched";
    }
    // The result is -1 when a password is required and 0 otherwise.
    EXPECT_EQ(PasswordRequired(), c.required ? -1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, RegReadValueTest, ::testing::ValuesIn(kReadCases));

TEST(RegistryTest, AMissingKeyOrFileIsEmptyAndClosesNothing) {
    RegistryFile file;
    int before = platform::RegistryCallCount();
    EXPECT_EQ(RegReadValue(kHkcu, "Control Panel\\Desktop", "ScreenSaveUsePassword"), "");
    // With no file, the open fails and nothing is queried or closed.
    EXPECT_EQ(platform::RegistryCallCount() - before, 1) << "only the open that failed";
    EXPECT_EQ(PasswordRequired(), 0);

    file.Write(FileWithValue("\"ScreenSaveUsePassword\"=\"1\""));
    EXPECT_EQ(RegReadValue(kHkcu, "Control Panel\\Elsewhere", "ScreenSaveUsePassword"), "");
    // Keys match without regard to case, and a parent of a key in the file exists.
    EXPECT_EQ(RegReadValue(kHkcu, "CONTROL PANEL\\desktop", "ScreenSaveUsePassword"), "1");
    // Only Desktop sections exist in the file, yet their parent key opens.
    platform::HKEY key = 0;
    ASSERT_EQ(platform::RegOpenKeyExA(kHkcu, "Control Panel", 0, platform::KEY_READ, &key), 0);
    EXPECT_EQ(platform::RegCloseKey(key), 0);
    EXPECT_NE(platform::RegCloseKey(key), 0) << "a key closes once";
}

TEST(RegistryTest, QueryReportsSizeAndLeavesASmallBufferAlone) {
    RegistryFile file;
    file.Write("REGEDIT4\n[HKEY_CURRENT_USER\\K]\n\"S\"=\"hello\"\n\"D\"=dword:01020304\n");
    platform::HKEY key = 0;
    ASSERT_EQ(platform::RegOpenKeyExA(kHkcu, "K", 0, platform::KEY_READ, &key), 0);
    unsigned char data[8] = {'#', '#', '#', '#', '#', '#', '#', '#'};
    platform::DWORD type = 0;
    // The buffer of 3 is too small for "hello" and its zero. The call reports ERROR_MORE_DATA,
    // sets the needed size of 6, and leaves the data untouched.
    platform::DWORD size = 3;
    EXPECT_EQ(platform::RegQueryValueExA(key, "S", nullptr, &type, data, &size),
              platform::ERROR_MORE_DATA);
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(data[0], '#');
    size = sizeof data;
    ASSERT_EQ(platform::RegQueryValueExA(key, "S", nullptr, &type, data, &size), 0);
    EXPECT_EQ(type, platform::REG_SZ);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size), std::string("hello\0", 6));
    size = sizeof data;
    ASSERT_EQ(platform::RegQueryValueExA(key, "D", nullptr, &type, data, &size), 0);
    EXPECT_EQ(type, platform::REG_DWORD);
    ASSERT_EQ(size, 4u);
    // dword:01020304 is stored little-endian, as the bytes 04 03 02 01.
    EXPECT_EQ(std::vector<int>(data, data + 4), (std::vector<int>{4, 3, 2, 1}));
    EXPECT_EQ(platform::RegCloseKey(key), 0);
}

TEST(RegistryTest, ParserSkipsWhatDoesNotParse) {
    std::vector<platform::RegistryKey> keys = platform::ParseRegistryFile(
        "\xEF\xBB\xBFREGEDIT4\n"
        "; a comment\n"
        "\"Orphan\"=\"before any key\"\n"
        "[HKEY_CURRENT_USER\\A]\n"
        "\"Bad escape\"=\"a\\nb\"\n"
        "\"No data\"=\n"
        "\"Trailing\"=\"x\" y\n"
        "\"Too long\"=dword:123456789\n"
        "\"Not hex\"=dword:12g4\n"
        "\"Hex\"=hex:01,02\n"
        "garbage line\n"
        "@=\"default\"\n"
        "  \"Good\" = dword:A  \n"
        "[NOT_A_ROOT\\B]\n"
        "\"Lost\"=\"x\"\n"
        "[-HKEY_CURRENT_USER\\C]\n"
        "\"Deleted\"=\"x\"\n"
        "[HKEY_CURRENT_USER\\D\n");
    // Only section A survives. NOT_A_ROOT, the deletion form [-...] and the unclosed
    // [HKEY_CURRENT_USER\D are dropped, and so is the orphan line before any key. The byte-order
    // mark before the header is accepted.
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].path, "HKEY_CURRENT_USER\\A");
    // Of A's lines, only @ and Good parse. The unknown escape, missing data, trailing text, nine
    // hex digits, non-hex digits, the hex: type and the garbage line are all skipped.
    ASSERT_EQ(keys[0].values.size(), 2u);
    // The default value @ is stored under the empty name, as a string with its terminating zero.
    EXPECT_EQ(keys[0].values.at("").data,
              std::vector<unsigned char>({'d', 'e', 'f', 'a', 'u', 'l', 't', 0}));
    // Blanks around the name, the "=" and the line are allowed. The name is stored in lower case,
    // and dword:A becomes 10, little-endian.
    EXPECT_EQ(keys[0].values.at("good").data, std::vector<unsigned char>({10, 0, 0, 0}));

    EXPECT_TRUE(platform::ParseRegistryFile("[HKEY_CURRENT_USER\\A]\n\"V\"=\"1\"\n").empty())
        << "no REGEDIT4 header: an empty registry";
}

// A registry file of random bytes, and random bytes after a valid start:
// nothing breaks, and a larger file than a settings file can be is empty.
TEST(RegistryTest, RandomBytesAreAnEmptyOrPartialRegistry) {
    RegistryFile file;
    // A fixed seed makes every run read the same bytes.
    std::mt19937 random(12345);
    for (int round = 0; round < 200; ++round) {
        // Each round uses 0 to 4095 random bytes. Odd rounds put them after a valid header and
        // key, so a partial registry can form.
        std::string bytes(static_cast<std::size_t>(random() % 4096), '\0');
        for (char& c : bytes) {
            c = static_cast<char>(random());
        }
        std::string prefix =
            round % 2 == 0 ? "" : "REGEDIT4\n[HKEY_CURRENT_USER\\Control Panel\\Desktop]\n";
        file.Write(prefix + bytes);
        std::string text = RegReadValue(kHkcu, "Control Panel\\Desktop", "ScreenSaveUsePassword");
        EXPECT_LE(text.size(), 254u);
        // The result is ignored; the call only has to return.
        PasswordRequired();
    }
    // This file is 5 MiB, larger than a settings file can be, so it reads as an empty registry.
    file.Write(std::string(5 * 1024 * 1024, 'x'));
    EXPECT_EQ(RegReadValue(kHkcu, "Control Panel\\Desktop", "ScreenSaveUsePassword"), "");
}

}  // namespace
