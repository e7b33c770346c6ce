// Twips per pixel from a measured DPI: 1440 / DPI to the nearest whole
// number, a half to the even one.
#include "platform/x11/twips.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct Case {
    double dpi;
    int factor;
};

TEST(TwipsFactorTest, IsTheNearestWholeNumberWithHalvesToEven) {
    const Case cases[] = {
        {96, 15},
        {100, 14},  // 14.4
        {110, 13},  // 13.09
        {110.5, 13},
        {120, 12},
        {144, 10},
        {72, 20},
        {1024 * 25.4 / 271, 15},  // 1024 pixels over 271 mm: 95.97
        {99.32, 14},              // 14.499
        {99.3, 15},               // 14.502
        // 1440 / DPI is a half exactly: to the even neighbour.
        {64, 22},    // 22.5
        {192, 8},    // 7.5
        {320, 4},    // 4.5
        {576, 2},    // 2.5
        {960, 2},    // 1.5
        // At least one twip, at most 1440.
        {2880, 1},  // 0.5 to the even neighbour would be 0
        {100000, 1},
        {0.5, 1440},
        {1e-300, 1440},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::TwipsPerPixelFor(c.dpi), c.factor) << "at " << c.dpi << " DPI";
    }
}

TEST(TwipsFactorTest, ADpiThatIsNotAPositiveNumberCountsAs96) {
    for (double dpi : {0.0, -0.0, -144.0, std::numeric_limits<double>::quiet_NaN(),
                       std::numeric_limits<double>::infinity()}) {
        EXPECT_EQ(platform::TwipsPerPixelFor(dpi), 15) << "at " << dpi << " DPI";
    }
}

}  // namespace
