// Lenient reading of numbers: forms, blanks anywhere, where the reading stops.
#include "common/lenient_number.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

struct Case {
    const char* text;
    double expected;
};

TEST(LenientNumberTest, ReadsTheLongestLeadingNumber) {
    const Case cases[] = {
        // nothing readable
        {"", 0},
        {"   ", 0},
        {"abc", 0},
        {"-", 0},
        {"+", 0},
        {".", 0},
        {"-.", 0},
        {"+-5", 0},
        {":1234", 0},
        // decimal forms
        {"1234", 1234},
        {"+5", 5},
        {"-5", -5},
        {".5", 0.5},
        {"-.5", -0.5},
        {"5.", 5},
        {"5.25", 5.25},
        {"007", 7},
        {"1234abc", 1234},
        {"12-3", 12},
        {"1.2.3", 1.2},
        {"1,5", 1},
        // exponents, E or D, only when digits follow
        {"1e3", 1000},
        {"1E+3", 1000},
        {"2.5e-1", 0.25},
        {"1D2", 100},
        {"1d-2", 0.01},
        {"5.e1", 50},
        {"1e", 1},
        {"1e+", 1},
        {"1ex", 1},
        {"1e2.5", 100},
        {"1e400", HUGE_VAL},
        {"-1e400", -HUGE_VAL},
        {"1e-400", 0},
        {"1e99999999999999999999999", HUGE_VAL},
        // blanks, tabs and line feeds are skipped wherever they stand
        {"  12", 12},
        {"1 2 3", 123},
        {"- 5", -5},
        {"\t1\n2\t", 12},
        {"1 . 5", 1.5},
        {"1 e 2", 100},
        {"\r12", 0},  // a carriage return is not a blank
        // hexadecimal and octal, plain unsigned values
        {"&H1F", 31},
        {"&h1f", 31},
        {"& H 1 F", 31},
        {"&HFFFF", 65535},
        {"&HFFFFFFFF", 4294967295.0},
        {"&H1G", 1},
        {"&H", 0},
        {"&Hx", 0},
        {"&O17", 15},
        {"&o17", 15},
        {"&O8", 0},
        {"&O178", 15},
        {"&17", 0},  // an ampersand needs its H or O
        {"&", 0},
        {"-&H1F", 0},  // no sign before the ampersand
        {"&H-1", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Val(c.text), c.expected) << "text \"" << c.text << "\"";
    }
}

// Makes a Turkish locale, whose decimal separator is a comma, the numeric
// locale of this process: the installed one, or else one compiled into a
// temporary folder with localedef. False when neither works.
bool UseTurkishNumbers(const std::filesystem::path& folder) {
    if (std::setlocale(LC_NUMERIC, "tr_TR.UTF-8") != nullptr) {
        return true;
    }
    std::string command =
        "localedef -i tr_TR -f UTF-8 '" + (folder / "tr_TR.UTF-8").string() + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) {
        return false;
    }
    setenv("LOCPATH", folder.c_str(), 1);
    bool found = std::setlocale(LC_NUMERIC, "tr_TR.UTF-8") != nullptr;
    unsetenv("LOCPATH");
    return found;
}

TEST(LenientNumberTest, ThePointIsAPointInEveryLocale) {
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("quindral-locale-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    bool turkish = UseTurkishNumbers(folder);
    if (turkish) {
        ASSERT_EQ(std::string(std::localeconv()->decimal_point), ",");
        EXPECT_EQ(Val("2.5"), 2.5);
        EXPECT_EQ(Val("2,5"), 2);
    }
    std::setlocale(LC_NUMERIC, saved.c_str());
    std::filesystem::remove_all(folder);
    if (!turkish) {
        GTEST_SKIP() << "no Turkish locale and no localedef to make one";
    }
}

TEST(LenientNumberTest, AMegabyteOfDigitsIsReadWhole) {
    // Linear in the length: a megabyte of digits, with blanks between them,
    // reads as one number too large for a double.
    std::string digits;
    for (int i = 0; i < 500000; ++i) {
        digits += "9 ";
    }
    EXPECT_EQ(Val(digits), HUGE_VAL);
    EXPECT_EQ(Val("0." + std::string(1000000, '0') + "5e1000001"), 5);
    EXPECT_EQ(Val("&H" + std::string(1000000, 'F')), HUGE_VAL);
    EXPECT_EQ(Val(std::string(1000000, ' ') + "42"), 42);
}

}  // namespace
