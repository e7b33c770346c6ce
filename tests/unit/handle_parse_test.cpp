// The window handle after "/P" or "/A" on the command line.
#include "common/handle_parse.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

struct Case {
    const char* commandLine;
    std::int32_t expected;
};

TEST(HandleParseTest, ReadsTheNumberAfterTheMode) {
    const Case cases[] = {
        {"/p 1234", 1234},
        {"/P1234", 1234},
        {"/P 12 34", 1234},
        {"/P 1234abc", 1234},
        {"/p:1234", 0},
        {"/P", 0},
        {"/P ", 0},
        {"/P abc", 0},
        {"/P &H1F", 31},
        {"/P &h 1f", 31},
        {"/P &O17", 15},
        {"/P &H", 0},
        {"/A 4660", 4660},
        // signs and exponents
        {"/P +77", 77},
        {"/P -77", -77},
        {"/P - 77", -77},
        {"/P 1.2e3", 1200},
        {"/P 1D3", 1000},
        {"/P 12e", 12},
        // blanks and tabs inside
        {"/P\t1\t2 3", 123},
        {"/P  9 9", 99},
        // halves go to the even neighbour
        {"/P 2.5", 2},
        {"/P 3.5", 4},
        {"/P -2.5", -2},
        {"/P 0.5", 0},
        {"/P 1234.5", 1234},
        {"/P 1235.5", 1236},
        // the edges of the 32-bit range
        {"/P 2147483647", 2147483647},
        {"/P -2147483648", -2147483647 - 1},
        {"/P &H7FFFFFFF", 2147483647},
        // only the first two characters are the mode, whatever they are
        {"xx42", 42},
        {"/", 0},
        {"", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseHandle(c.commandLine), c.expected)
            << "command line \"" << c.commandLine << "\"";
    }
}

TEST(HandleParseTest, AValueBeyondThirtyTwoBitsOverflowsAndIsNamed) {
    const char* const cases[] = {"/P 2147483648",   "/P -2147483649", "/P 99999999999",
                                 "/P 2147483647.5", "/P &H80000000",  "/P &HFFFFFFFF",
                                 "/P 1e400",        "/A 99999999999"};
    for (const char* commandLine : cases) {
        EXPECT_THROW(ParseHandle(commandLine), std::overflow_error)
            << "command line \"" << commandLine << "\"";
    }
    try {
        ParseHandle("/P 99999999999");
        FAIL() << "no overflow";
    } catch (const std::overflow_error& error) {
        EXPECT_NE(std::string(error.what()).find("99999999999"), std::string::npos) << error.what();
    }
}

}  // namespace
