// Which panorama the texture load takes for the largest texture size that
// OpenGL reports: the small one for exactly 1024, the large one otherwise.
#include <gtest/gtest.h>

#include <cstdint>

#include "renderer/panorama_texture.h"

namespace {

using renderer::Panorama;

TEST(PanoramaChoiceTest, OnlyExactly1024TakesTheSmallPanorama) {
    const struct {
        std::int32_t maxTextureSize;
        Panorama expected;
    } cases[] = {
        {1024, Panorama::Small},  {2048, Panorama::Large},  {4096, Panorama::Large},
        {8192, Panorama::Large},  {16384, Panorama::Large}, {512, Panorama::Large},
        {1023, Panorama::Large},  {1025, Panorama::Large},  {0, Panorama::Large},
        {-1024, Panorama::Large},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(renderer::ChoosePanorama(c.maxTextureSize), c.expected)
            << "largest texture size " << c.maxTextureSize;
    }
}

}  // namespace
