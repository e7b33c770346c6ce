// Conversions to 16-bit and 32-bit integers: nearest, halves to even, and
// an overflow that names the value.
#include "common/rounding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace {

// Pairs an input with the 32-bit integer that CLng must return for it.
struct Case {
    double value;
    std::int32_t expected;
};

// Halves go to the even neighbour (0.5 to 0, 1.5 to 2, 2.5 to 2, -2.5 to -2), while the inputs one
// step off a half (0.49999999999999994, 2.5000000000000004) go to the nearest integer.
TEST(RoundingTest, CLngRoundsToNearestAndHalvesToEven) {
    const Case cases[] = {
        {0.0, 0},
        {-0.0, 0},
        {0.4, 0},
        {0.5, 0},
        {0.6, 1},
        {1.5, 2},
        {2.5, 2},
        {3.5, 4},
        {-0.5, 0},
        {-1.5, -2},
        {-2.5, -2},
        {-3.5, -4},
        {-0.49999999999999994, 0},
        {0.49999999999999994, 0},
        {2.5000000000000004, 3},
        {1234.0, 1234},
        {2147483647.0, 2147483647},
        {2147483647.4, 2147483647},
        {-2147483648.0, -2147483647 - 1},
        {-2147483648.5, -2147483647 - 1},  // the half goes to the even neighbour, in range
        {-2147483647.5, -2147483647 - 1},
    };
    // Streaming the input makes a failing case name its value.
    for (const Case& c : cases) {
        EXPECT_EQ(CLng(c.value), c.expected) << "value " << c.value;
    }
}

// 2147483647.5 overflows because its even neighbour is 2147483648, while -2147483648.5 stays in
// range; -2147483648.6 rounds to -2147483649 and overflows, and both infinities and NaN throw as
// well.
TEST(RoundingTest, CLngOverflowsBeyondTheRangeAndNamesTheValue) {
    const double cases[] = {2147483647.5,
                            2147483648.0,
                            -2147483648.6,
                            -2147483649.0,
                            99999999999.0,
                            1e300,
                            std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::quiet_NaN()};
    for (double value : cases) {
        EXPECT_THROW(CLng(value), std::overflow_error) << "value " << value;
    }
    // The message must carry the value's digits; if CLng returns normally, FAIL ends the test.
    try {
        CLng(99999999999.0);
        FAIL() << "no overflow";
    } catch (const std::overflow_error& error) {
        EXPECT_NE(std::string(error.what()).find("99999999999"), std::string::npos) << error.what();
    }
}

// The same rule at 16 bits: 32767.5 ties to 32768, which is out of range, while -32768.5 ties to
// the in-range -32768.
TEST(RoundingTest, CIntRoundsAndOverflowsAtSixteenBits) {
    EXPECT_EQ(CInt(15.0), 15);
    EXPECT_EQ(CInt(14.5), 14);
    EXPECT_EQ(CInt(15.5), 16);
    EXPECT_EQ(CInt(10.000000000000002), 10);
    EXPECT_EQ(CInt(32767.4), 32767);
    EXPECT_EQ(CInt(-32768.5), -32768);
    EXPECT_THROW(CInt(32767.5), std::overflow_error);
    EXPECT_THROW(CInt(-32769.0), std::overflow_error);
    EXPECT_THROW(CInt(std::nan("")), std::overflow_error);
}

}  // namespace
