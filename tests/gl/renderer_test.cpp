// The viewer window's renderer on real Mesa under Xvfb, in the test's own
// process: the OpenGL state after the set-up, the matrices and viewport that
// the redraws leave, the content of display list 1 read back through
// OpenGL's feedback mode, and the guards against drawing too early or on an
// empty surface.
// Google Test first: X11's macros (None, Bool, Status) clash with its names.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "platform/forms.h"
#include "renderer/sphere_geometry.h"
#include "renderer/sphere_renderer.h"
#include "tests/gl/viewer_fixture.h"
#include "tests/support/process.h"
#include "viewer/form1.h"

namespace {

using layertest::RunUntil;

// A 4 x 4 matrix in OpenGL's order: column after column.
using Matrix = std::array<double, 16>;

Matrix Multiply(const Matrix& a, const Matrix& b) {
    Matrix m{};
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            double sum = 0;
            for (int k = 0; k < 4; ++k) {
                sum += a[k * 4 + row] * b[column * 4 + k];
            }
            m[column * 4 + row] = sum;
        }
    }
    return m;
}

Matrix Identity() {
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

// The perspective of a vertical field of view in degrees.
Matrix Perspective(double fovy, double aspect, double zNear, double zFar) {
    const double f = 1 / std::tan(fovy * std::numbers::pi / 360);
    Matrix m{};
    m[0] = f / aspect;
    m[5] = f;
    m[10] = (zFar + zNear) / (zNear - zFar);
    m[11] = -1;
    m[14] = 2 * zFar * zNear / (zNear - zFar);
    return m;
}

using Vector = std::array<double, 3>;

Vector Cross(const Vector& a, const Vector& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

Vector Normalised(const Vector& v) {
    const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return {v[0] / length, v[1] / length, v[2] / length};
}

// The camera at `eye` looking at `centre` with `up` upwards.
Matrix LookAt(const Vector& eye, const Vector& centre, const Vector& up) {
    const Vector forward = Normalised({centre[0] - eye[0], centre[1] - eye[1], centre[2] - eye[2]});
    const Vector side = Normalised(Cross(forward, up));
    const Vector upward = Cross(side, forward);
    Matrix rotation = Identity();
    for (int i = 0; i < 3; ++i) {
        rotation[i * 4 + 0] = side[i];
        rotation[i * 4 + 1] = upward[i];
        rotation[i * 4 + 2] = -forward[i];
    }
    Matrix translation = Identity();
    translation[12] = -eye[0];
    translation[13] = -eye[1];
    translation[14] = -eye[2];
    return Multiply(rotation, translation);
}

// A turn by `degrees` about one of the axes x (0), y (1) or z (2).
Matrix Rotation(double degrees, int axis) {
    const double c = std::cos(degrees * std::numbers::pi / 180);
    const double s = std::sin(degrees * std::numbers::pi / 180);
    const int a = (axis + 1) % 3;
    const int b = (axis + 2) % 3;
    Matrix m = Identity();
    m[a * 4 + a] = c;
    m[a * 4 + b] = s;
    m[b * 4 + a] = -s;
    m[b * 4 + b] = c;
    return m;
}

Matrix Scale(double factor) {
    Matrix m = Identity();
    m[0] = m[5] = m[10] = factor;
    return m;
}

Matrix GlMatrix(GLenum which) {
    Matrix m{};
    glGetDoublev(which, m.data());
    return m;
}

// Compares relative to the matrix's largest entry.
void ExpectMatrixNear(const Matrix& actual, const Matrix& expected, const char* what) {
    double largest = 0;
    for (double value : expected) {
        largest = std::max(largest, std::abs(value));
    }
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(actual[i], expected[i], largest * 1e-5) << what << " entry " << i;
    }
}

GLint MatrixMode() {
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    return mode;
}

std::array<GLint, 4> Viewport() {
    std::array<GLint, 4> viewport{};
    glGetIntegerv(GL_VIEWPORT, viewport.data());
    return viewport;
}

class RendererTest : public layertest::ViewerTest {
protected:
    void SetUp() override {
        ViewerTest::SetUp();
        // The texture's temporary folder goes into a folder of this test.
        setenv("XDG_RUNTIME_DIR", runtime_.Path().c_str(), 1);
    }

    // Shows the viewer and waits for the full redraw of its first resize.
    static void ShowViewer(Form1& form) {
        form.Show();
        ASSERT_TRUE(RunUntil([&] {
            return form.Picture1.ScaleWidth() == 1024 && form.Picture1.ScaleHeight() == 768;
        })) << "the viewer was not sized to the screen";
    }

    testsupport::TempDir runtime_;
};

// The starting view: perspective of 100 degrees on a 1024 x 768 surface,
// the camera at (0, 0, 18) looking at the centre.
Matrix StartingProjection() {
    return Multiply(Perspective(100, 1024.0 / 768.0, 1, 100000), LookAt({0, 0, 18}, {}, {0, 1, 0}));
}

TEST_F(RendererTest, SetUpAndFirstRedrawLeaveTheStateEveryFrameReliesOn) {
    Form1 form;
    ShowViewer(form);
    const ViewState& view = form.viewState;
    EXPECT_EQ(view.fieldOfView, 100);
    EXPECT_EQ(view.scale, 0.6f);
    EXPECT_EQ(view.rotationX, 0);
    EXPECT_EQ(view.rotationY, 0);
    EXPECT_EQ(view.rotationZ, 0);
    EXPECT_EQ((std::array{view.eyeX, view.eyeY, view.eyeZ}), (std::array{0.0f, 0.0f, 18.0f}));
    EXPECT_EQ((std::array{view.centreX, view.centreY, view.centreZ}),
              (std::array{0.0f, 0.0f, 0.0f}));

    ASSERT_NE(glGetString(GL_RENDERER), nullptr) << "no context is current";
    std::array<GLfloat, 4> clearColour{};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColour.data());
    EXPECT_EQ(clearColour, (std::array<GLfloat, 4>{0, 0, 0, 1}));
    GLdouble clearDepth = 0;
    glGetDoublev(GL_DEPTH_CLEAR_VALUE, &clearDepth);
    EXPECT_EQ(clearDepth, 1.0);
    GLint shading = 0;
    glGetIntegerv(GL_SHADE_MODEL, &shading);
    EXPECT_EQ(shading, GL_FLAT);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    EXPECT_TRUE(glIsList(1));

    // The full redraw of the resize: viewport, projection and camera for the
    // surface; the model-view holds the scale only.
    EXPECT_EQ(MatrixMode(), GL_PROJECTION);
    EXPECT_EQ(Viewport(), (std::array<GLint, 4>{0, 0, 1024, 768}));
    ExpectMatrixNear(GlMatrix(GL_PROJECTION_MATRIX), StartingProjection(), "projection");
    ExpectMatrixNear(GlMatrix(GL_MODELVIEW_MATRIX), Scale(0.6), "model-view");
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(RendererTest, ASetScaleStaysAndTheRotationsStartAtZero) {
    Form1 form;
    form.viewState.scale = 2.5f;
    form.viewState.rotationX = 10;
    form.viewState.rotationY = 20;
    form.viewState.rotationZ = 30;
    ShowViewer(form);
    EXPECT_EQ(form.viewState.scale, 2.5f);
    EXPECT_EQ(form.viewState.rotationX, 0);
    EXPECT_EQ(form.viewState.rotationY, 0);
    EXPECT_EQ(form.viewState.rotationZ, 0);
    ExpectMatrixNear(GlMatrix(GL_MODELVIEW_MATRIX), Scale(2.5), "model-view");
}

// Each redraw leaves its own matrix mode; the model-view is Rx Ry Rz S, and
// only the full redraw and Pohled pick up a new field of view.
TEST_F(RendererTest, RedrawsSetTheirMatricesAndLeaveTheirMatrixMode) {
    Form1 form;
    ShowViewer(form);
    renderer::SphereRenderer& sphere = form.sphereRenderer;
    ViewState& view = form.viewState;
    view.rotationX = 12.5f;
    view.rotationY = -40;
    view.rotationZ = 7;
    view.scale = 1.5f;
    const Matrix modelView = Multiply(
        Multiply(Multiply(Rotation(12.5, 0), Rotation(-40, 1)), Rotation(7, 2)), Scale(1.5));

    sphere.QuickRedraw();
    EXPECT_EQ(MatrixMode(), GL_MODELVIEW);
    ExpectMatrixNear(GlMatrix(GL_MODELVIEW_MATRIX), modelView, "model-view after a quick redraw");

    // A new field of view reaches the projection through Pohled only.
    view.fieldOfView = 104;
    sphere.QuickRedraw();
    ExpectMatrixNear(GlMatrix(GL_PROJECTION_MATRIX), StartingProjection(), "unchanged projection");
    sphere.Pohled();
    EXPECT_EQ(MatrixMode(), GL_PROJECTION);
    const Matrix projection104 =
        Multiply(Perspective(104, 1024.0 / 768.0, 1, 100000), LookAt({0, 0, 18}, {}, {0, 1, 0}));
    ExpectMatrixNear(GlMatrix(GL_PROJECTION_MATRIX), projection104, "projection of 104 degrees");

    view.rotationY = 90;
    sphere.otoc();
    EXPECT_EQ(MatrixMode(), GL_MODELVIEW);
    ExpectMatrixNear(
        GlMatrix(GL_MODELVIEW_MATRIX),
        Multiply(Multiply(Multiply(Rotation(12.5, 0), Rotation(90, 1)), Rotation(7, 2)),
                 Scale(1.5)),
        "model-view after otoc");

    view.fieldOfView = 60;
    sphere.FullRedraw();
    EXPECT_EQ(MatrixMode(), GL_PROJECTION);
    ExpectMatrixNear(
        GlMatrix(GL_PROJECTION_MATRIX),
        Multiply(Perspective(60, 1024.0 / 768.0, 1, 100000), LookAt({0, 0, 18}, {}, {0, 1, 0})),
        "projection after a full redraw");
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Display list 1 read back through feedback: with identity projection and a
// tiny scale the whole sphere lies inside the clip volume, so every vertex
// comes back unclipped and can be checked against the sphere's geometry.
TEST_F(RendererTest, DisplayListHoldsOneClearAndTheWhiteTexturedSphere) {
    Form1 form;
    ShowViewer(form);
    constexpr float kScale = 1e-4f;  // radius 8000 becomes 0.8
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glScalef(kScale, kScale, kScale);
    // The list must set its own colour: red before it would show otherwise.
    glColor3f(1, 0, 0);

    std::vector<GLfloat> feedback(1 << 20);
    glFeedbackBuffer(static_cast<GLsizei>(feedback.size()), GL_3D_COLOR_TEXTURE, feedback.data());
    glRenderMode(GL_FEEDBACK);
    glCallList(1);
    const GLint used = glRenderMode(GL_RENDER);
    ASSERT_GT(used, 0) << "nothing came back (or the buffer overflowed)";

    // Expected window position of each grid point (meridian i, latitude step k).
    auto sphere = std::make_unique<renderer::SphereGeometry>();
    renderer::BuildSphere(*sphere);
    std::map<std::pair<int, int>, std::array<double, 3>> expected;
    for (const auto& band : *sphere) {
        for (const auto& v : band) {
            const auto key = std::pair{static_cast<int>(std::lround(v.s * 64)),
                                       static_cast<int>(std::lround(v.t * 32))};
            expected[key] = {(v.x * kScale + 1) * 512, (v.y * kScale + 1) * 384,
                             (v.z * kScale + 1) / 2};
        }
    }
    ASSERT_EQ(expected.size(), 65u * 33u);

    int polygons = 0;
    int triangles = 0;
    int quads = 0;
    int mismatches = 0;
    int notWhite = 0;
    std::map<std::pair<int, int>, int> seen;
    constexpr int kVertexFloats = 3 + 4 + 4;  // position, colour, texture coordinate
    for (GLint at = 0; at < used;) {
        ASSERT_EQ(feedback[at], static_cast<GLfloat>(GL_POLYGON_TOKEN)) << "at " << at;
        const int count = static_cast<int>(feedback[at + 1]);
        at += 2;
        ++polygons;
        triangles += count == 3 ? 1 : 0;
        quads += count == 4 ? 1 : 0;
        for (int n = 0; n < count; ++n, at += kVertexFloats) {
            const GLfloat* v = &feedback[at];
            if (v[3] != 1 || v[4] != 1 || v[5] != 1 || v[6] != 1) {
                ++notWhite;
            }
            const double s = v[7] * 64;
            const double t = v[8] * 32;
            const auto key =
                std::pair{static_cast<int>(std::lround(s)), static_cast<int>(std::lround(t))};
            auto found = expected.find(key);
            if (found == expected.end() || std::abs(s - key.first) > 1e-4 ||
                std::abs(t - key.second) > 1e-4 || v[9] != 0 || v[10] != 1) {
                ++mismatches;
                continue;
            }
            const auto& position = found->second;
            if (std::abs(v[0] - position[0]) > 0.01 || std::abs(v[1] - position[1]) > 0.01 ||
                std::abs(v[2] - position[2]) > 1e-5) {
                ++mismatches;
            }
            ++seen[key];
        }
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(notWhite, 0);
    // 32 bands of 64 quadrilaterals, as quads or split into two triangles each.
    EXPECT_TRUE((quads == 32 * 64 && polygons == quads) ||
                (triangles == 2 * 32 * 64 && polygons == triangles))
        << polygons << " polygons, " << triangles << " triangles, " << quads << " quads";
    EXPECT_EQ(seen.size(), expected.size()) << "every grid point of the sphere comes back";

    // The list clears both buffers with the clear values in force when it
    // runs: the corner, outside the sphere, takes the new values.
    glClearColor(0, 1, 0, 1);
    glClearDepth(0.25);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glClearColor(0, 0, 1, 1);
    glClearDepth(0.75);
    glCallList(1);
    std::array<GLubyte, 3> corner{};
    glReadPixels(0, 0, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, corner.data());
    GLfloat depth = 0;
    glReadPixels(0, 0, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    EXPECT_EQ(corner, (std::array<GLubyte, 3>{0, 0, 255}));
    EXPECT_NEAR(depth, 0.75, 1e-4);
    std::array<GLubyte, 3> centre{};
    glReadPixels(512, 384, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, centre.data());
    EXPECT_NE(centre, (std::array<GLubyte, 3>{0, 0, 255})) << "the sphere covers the centre";
    glClearColor(0, 0, 0, 1);
    glClearDepth(1);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A form with a sized OpenGL surface whose renderer was never set up.
class UnsetSurfaceForm : public platform::Form {
public:
    UnsetSurfaceForm()
        : Form(Settings()),
          Surface(*this, {.width = 200,
                          .height = 100,
                          .border = false,
                          .scaleMode = platform::ScaleMode::Pixels,
                          .openGLSurface = true}),
          Small(Surface, {.visible = false}),
          Large(Surface, {.visible = false}),
          Low(Surface, {.visible = false}),
          Medium(Surface, {.visible = false}),
          sphereRenderer(view, Surface,
                         {.Foto_Kucuk = Small,
                          .Foto_Buyuk = Large,
                          .Foto_Dusuk_Mesaj = Low,
                          .Foto_Orta_Mesaj = Medium}) {
        view.scale = 1;
        view.fieldOfView = 100;
        view.eyeZ = 18;
    }

    static platform::FormSettings Settings() {
        platform::FormSettings settings;
        settings.caption = "unset surface";
        settings.scaleMode = platform::ScaleMode::Pixels;
        settings.clientWidth = 300 * 15;
        settings.clientHeight = 200 * 15;
        return settings;
    }

    ViewState view;
    platform::PictureBox Surface;
    platform::PictureBox Small, Large, Low, Medium;
    renderer::SphereRenderer sphereRenderer;
};

// A redraw before the set-up, or on a surface without width or height,
// touches no OpenGL state (here: the viewer's context, which is current).
TEST_F(RendererTest, RedrawsBeforeTheSetUpOrOnAnEmptySurfaceDrawNothing) {
    Form1 form;
    ShowViewer(form);
    form.viewState.rotationX = 33;
    form.sphereRenderer.QuickRedraw();  // model-view mode, list 1 as built
    const auto viewport = Viewport();
    const Matrix projection = GlMatrix(GL_PROJECTION_MATRIX);
    const Matrix modelView = GlMatrix(GL_MODELVIEW_MATRIX);
    auto expectUntouched = [&](const char* what) {
        EXPECT_EQ(MatrixMode(), GL_MODELVIEW) << what;
        EXPECT_EQ(Viewport(), viewport) << what;
        ExpectMatrixNear(GlMatrix(GL_PROJECTION_MATRIX), projection, what);
        ExpectMatrixNear(GlMatrix(GL_MODELVIEW_MATRIX), modelView, what);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << what;
    };

    UnsetSurfaceForm unset;
    unset.Show();
    ASSERT_TRUE(RunUntil([&] { return unset.Surface.ScaleWidth() == 200; }));
    unset.sphereRenderer.FullRedraw();
    unset.sphereRenderer.QuickRedraw();
    unset.sphereRenderer.Picture1_Paint();
    expectUntouched("before the set-up");

    // No height: no viewport of zero rows and no aspect ratio divided by zero.
    form.viewState.rotationX = 50;
    form.Picture1.SetHeight(0);
    ASSERT_EQ(form.Picture1.ScaleHeight(), 0);
    form.sphereRenderer.FullRedraw();
    form.sphereRenderer.QuickRedraw();
    expectUntouched("zero height");
    form.Picture1.SetHeight(768);
    form.Picture1.SetWidth(0);
    form.sphereRenderer.FullRedraw();
    expectUntouched("zero width");

    // Back at its size the viewer draws again.
    form.Picture1.SetWidth(1024);
    form.sphereRenderer.FullRedraw();
    EXPECT_EQ(MatrixMode(), GL_PROJECTION);
    ExpectMatrixNear(GlMatrix(GL_MODELVIEW_MATRIX), Multiply(Rotation(50, 0), Scale(0.6)),
                     "model-view at full size");
}

}  // namespace
