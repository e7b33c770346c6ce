// The lighting keys F3 to F8 on real Mesa: the OpenGL state that each mode
// leaves, what F8 leaves on for good, and that a mode applied twice gives
// the state it gives once.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <array>
#include <cstdint>
#include <cstdlib>

#include "renderer/lighting_modes.h"
#include "tests/gl/viewer_fixture.h"
#include "tests/support/process.h"
#include "viewer/form1.h"

namespace {

using Colour = std::array<float, 4>;

// Everything the modes change, read back from OpenGL.
struct LightingState {
    // Each field holds one value that ReadLightingState reads back, and the defaulted comparison
    // below covers every field, so a single EXPECT_EQ catches any change the tests did not expect.
    bool lighting, light0, light1, colourMaterial, texture2d, normalize, lineSmooth, blend;
    // These colours are light 0's only; light 1 is checked just for being enabled.
    Colour ambient, diffuse, specular;
    float shininess;
    GLint colourMaterialFace, colourMaterialParameter;
    GLint polygonModeFront, shadeModel, blendSource, blendDestination, lineSmoothHint;
    float lineWidth;
    bool operator==(const LightingState&) const = default;
};

// Queries whatever OpenGL context is current, so it only gives the viewer's state after the
// fixture's SetUp has shown the form.
LightingState ReadLightingState() {
    LightingState s{};
    s.lighting = glIsEnabled(GL_LIGHTING) == GL_TRUE;
    s.light0 = glIsEnabled(GL_LIGHT0) == GL_TRUE;
    s.light1 = glIsEnabled(GL_LIGHT1) == GL_TRUE;
    s.colourMaterial = glIsEnabled(GL_COLOR_MATERIAL) == GL_TRUE;
    s.texture2d = glIsEnabled(GL_TEXTURE_2D) == GL_TRUE;
    s.normalize = glIsEnabled(GL_NORMALIZE) == GL_TRUE;
    s.lineSmooth = glIsEnabled(GL_LINE_SMOOTH) == GL_TRUE;
    s.blend = glIsEnabled(GL_BLEND) == GL_TRUE;
    glGetLightfv(GL_LIGHT0, GL_AMBIENT, s.ambient.data());
    glGetLightfv(GL_LIGHT0, GL_DIFFUSE, s.diffuse.data());
    glGetLightfv(GL_LIGHT0, GL_SPECULAR, s.specular.data());
    glGetMaterialfv(GL_FRONT, GL_SHININESS, &s.shininess);
    glGetIntegerv(GL_COLOR_MATERIAL_FACE, &s.colourMaterialFace);
    glGetIntegerv(GL_COLOR_MATERIAL_PARAMETER, &s.colourMaterialParameter);
    // GL_POLYGON_MODE writes two values, front then back, so the buffer needs room for both; only
    // the front one is kept.
    GLint polygonModes[2] = {0, 0};
    glGetIntegerv(GL_POLYGON_MODE, polygonModes);
    s.polygonModeFront = polygonModes[0];
    glGetIntegerv(GL_SHADE_MODEL, &s.shadeModel);
    glGetIntegerv(GL_BLEND_SRC, &s.blendSource);
    glGetIntegerv(GL_BLEND_DST, &s.blendDestination);
    glGetIntegerv(GL_LINE_SMOOTH_HINT, &s.lineSmoothHint);
    glGetFloatv(GL_LINE_WIDTH, &s.lineWidth);
    return s;
}

class LightingModesTest : public layertest::ViewerTest {
protected:
    void SetUp() override {
        ViewerTest::SetUp();
        // The runtime directory is pointed at a fresh temporary folder before Form1 is built, so
        // anything the viewer writes there lands in it.
        setenv("XDG_RUNTIME_DIR", runtime_.Path().c_str(), 1);
        form_ = std::make_unique<Form1>();
        form_->Show();
        // Waits until Picture1 reports a scale width of 1024 before the initial snapshot is taken;
        // later tests compare against that snapshot.
        ASSERT_TRUE(layertest::RunUntil([&] { return form_->Picture1.ScaleWidth() == 1024; }));
        initial_ = ReadLightingState();
    }

    // A lighting key as the key table runs it: a fresh light array, the
    // mode, then otoc and Pohled.
    void Mode(std::int16_t key) {
        // A new zeroed array on every call, so no colour from an earlier key can carry into the
        // next mode.
        float lightArray[4] = {0, 0, 0, 0};
        renderer::LightingMode(key, lightArray);
        form_->sphereRenderer.otoc();
        form_->sphereRenderer.Pohled();
        // A fatal assertion here ends only this helper; the calling test goes on to its own
        // checks.
        ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "key " << key;
    }

    testsupport::TempDir runtime_;
    std::unique_ptr<Form1> form_;
    LightingState initial_{};
};

TEST_F(LightingModesTest, TheSetUpLeavesLightingOffAndOpenGLsInitialValues) {
    EXPECT_FALSE(initial_.lighting);
    EXPECT_FALSE(initial_.light0);
    EXPECT_TRUE(initial_.texture2d);
    EXPECT_EQ(initial_.shadeModel, GL_FLAT);
    EXPECT_FALSE(initial_.blend);
    EXPECT_EQ(initial_.lineWidth, 1.0f);
}

TEST_F(LightingModesTest, EachColourKeySetsAllThreeColoursOfLightZero) {
    struct Case {
        std::int16_t key;
        Colour ambient, diffuse, specular;
    };
    // Keys 114 to 119 are F3 to F8. Each row gives light 0's ambient, diffuse and specular colours
    // as that key leaves them.
    const Case cases[] = {
        {115, {0, 11, 0, 0}, {0, 100, 0, 0}, {0, 0, 0, 0}},
        {116, {11, 0, 0, 0}, {100, 0, 0, 0}, {0, 0, 0, 0}},
        {117, {0, 0, 25, 5}, {0, 0, 100, 5}, {0, 0, 0, 5}},
        // From element 2: what lies past the array is 0.
        {118, {55, 255, 0, 0}, {1000, 1000, 0, 0}, {1000, 1000, 0, 0}},
    };
    for (const Case& c : cases) {
        Mode(c.key);
        const LightingState s = ReadLightingState();
        // Both lights must be enabled, but only light 0's colours are compared.
        EXPECT_TRUE(s.lighting && s.light0 && s.light1) << "key " << c.key;
        EXPECT_EQ(s.ambient, c.ambient) << "key " << c.key;
        EXPECT_EQ(s.diffuse, c.diffuse) << "key " << c.key;
        EXPECT_EQ(s.specular, c.specular) << "key " << c.key;
        // Nothing of F8's is on.
        EXPECT_FALSE(s.colourMaterial || s.normalize || s.blend || s.lineSmooth);
        EXPECT_EQ(s.lineWidth, 1.0f);
    }
}

TEST_F(LightingModesTest, F8SwitchesToTheLowLightAndF3LeavesItsExtrasOn) {
    // F7 comes first so that F8's result shows it does not depend on the previous key's colours.
    Mode(118);  // F7 first: F8 still starts from a fresh array
    Mode(119);
    const LightingState low = ReadLightingState();
    EXPECT_TRUE(low.lighting && low.light0 && low.light1);
    EXPECT_EQ(low.ambient, (Colour{0, 0, 0, 0}));
    EXPECT_EQ(low.diffuse, (Colour{0, 0, 0, 0}));
    EXPECT_EQ(low.specular, (Colour{0.8f, 0, 0, 0}));
    EXPECT_TRUE(low.colourMaterial);
    EXPECT_EQ(low.colourMaterialFace, GL_FRONT_AND_BACK);
    EXPECT_EQ(low.colourMaterialParameter, GL_AMBIENT_AND_DIFFUSE);
    EXPECT_EQ(low.shininess, 128.0f);
    EXPECT_TRUE(low.texture2d);
    EXPECT_EQ(low.polygonModeFront, GL_FILL);
    EXPECT_EQ(low.shadeModel, GL_FLAT);
    EXPECT_TRUE(low.normalize);
    EXPECT_TRUE(low.lineSmooth);
    EXPECT_TRUE(low.blend);
    EXPECT_EQ(low.blendSource, GL_SRC_ALPHA);
    EXPECT_EQ(low.blendDestination, GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_EQ(low.lineSmoothHint, GL_DONT_CARE);
    EXPECT_EQ(low.lineWidth, 0.5f);

    // F3 after F8 only switches the lighting and both lights off.
    Mode(114);
    LightingState unlit = ReadLightingState();
    EXPECT_FALSE(unlit.lighting || unlit.light0 || unlit.light1);
    // Everything else of F8's stays.
    LightingState expected = low;
    // The expected state is F8's with just the three switches cleared, so colours, blending,
    // smoothing and line width must all survive F3.
    expected.lighting = expected.light0 = expected.light1 = false;
    EXPECT_EQ(unlit, expected);
}

TEST_F(LightingModesTest, AModeTwiceGivesTheStateOfOnceAndColoursReplaceTheLastMode) {
    // Applies each key twice in a row and requires the second application to change nothing, from
    // F3 through F8.
    for (std::int16_t key = 114; key <= 119; ++key) {
        Mode(key);
        const LightingState once = ReadLightingState();
        Mode(key);
        EXPECT_EQ(ReadLightingState(), once) << "key " << key;
    }
    // F4 then F5: nothing of the green is left.
    Mode(115);
    // F5 after F4 must overwrite every component, leaving no trace of F4's green.
    Mode(116);
    const LightingState red = ReadLightingState();
    EXPECT_EQ(red.ambient, (Colour{11, 0, 0, 0}));
    EXPECT_EQ(red.diffuse, (Colour{100, 0, 0, 0}));
}

TEST_F(LightingModesTest, F3FromTheStartTurnsOffOnlyTheLights) {
    Mode(115);
    Mode(114);
    // Starts from the initial snapshot: F4 then F3 leaves everything as at the start except light
    // 0's three colours, which keep F4's values.
    LightingState expected = initial_;
    expected.ambient = {0, 11, 0, 0};
    expected.diffuse = {0, 100, 0, 0};
    expected.specular = {0, 0, 0, 0};
    EXPECT_EQ(ReadLightingState(), expected);
}

TEST(LightColourTest, ValuesPastTheEndOfTheArrayAreZero) {
    const float array[4] = {0, 1, 2, 3};
    // LightColour copies four values from the given start, filling with 0 past index 3; for
    // example, a start of 3 gives {3, 0, 0, 0}.
    EXPECT_EQ(renderer::LightColour(array, 0), (Colour{0, 1, 2, 3}));
    EXPECT_EQ(renderer::LightColour(array, 2), (Colour{2, 3, 0, 0}));
    EXPECT_EQ(renderer::LightColour(array, 3), (Colour{3, 0, 0, 0}));
}

}  // namespace
