#include "renderer/sphere_renderer.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cstdint>
#include <exception>

#include "common/rounding.h"
#include "platform/opengl.h"
#include "platform/picture.h"
#include "renderer/gl_inicializace.h"
#include "renderer/panorama_texture.h"
#include "renderer/texture_bitmap.h"

namespace renderer {

namespace {

// Display list 1 holds the clear and the sphere; it is the only list.
constexpr GLuint kSphereList = 1;
constexpr float kDefaultScale = 0.6f;
constexpr double kNearPlane = 1;
constexpr double kFarPlane = 100000;

// Runs one step of the texture load: a step that fails leaves its effect out
// and the load goes on with the next.
template <typename Step>
void Attempt(Step step) {
    try {
        step();
    } catch (const std::exception&) {
    }
}

}  // namespace

SphereRenderer::SphereRenderer(ViewState& view, platform::PictureBox& picture1, PanoramaBoxes boxes)
    : view_(view),
      picture1_(picture1),
      boxes_(boxes),
      sphere_(std::make_unique<SphereGeometry>()) {}

void SphereRenderer::opengl_ayarlar1() {
    try {
        if (view_.scale == 0) {
            view_.scale = kDefaultScale;
        }
        view_.rotationX = 0;
        view_.rotationY = 0;
        view_.rotationZ = 0;
        GLinicializace::SetupPixelFormat(picture1_.hDC());
        platform::HGLRC context = platform::wglCreateContext(picture1_.hDC());
        const platform::BOOL made = platform::wglMakeCurrent(picture1_.hDC(), context);
        contextCurrent_ = context != nullptr && made != 0;
        glClearColor(0, 0, 0, 1);
        glClearDepth(1.0);
        glShadeModel(GL_FLAT);
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_TEXTURE_2D);
        LoadGLTextures();
    } catch (const std::exception&) {
        GLinicializace::SetupErrorNotice();
    }
}

bool SphereRenderer::LoadGLTextures() {
    std::int32_t maxTextureSize = 0;
    Attempt([&] { maxTextureSize = MaxTextureSize(); });
    TextureTempFile temp;
    Attempt([&] { temp = TextureTempFile::Locate(); });
    // A file and an empty folder that an earlier run left go first.
    Attempt([&] { ClearTextureTempFile(temp); });
    Attempt([&] { MakeTextureFolder(temp); });

    const bool small = ChoosePanorama(maxTextureSize) == Panorama::Small;
    const platform::PictureBox& source = small ? boxes_.Foto_Kucuk : boxes_.Foto_Buyuk;
    platform::PictureBox& notice = small ? boxes_.Foto_Dusuk_Mesaj : boxes_.Foto_Orta_Mesaj;
    // Only the chosen panorama is decoded, as it is saved.
    bool saved = false;
    Attempt([&] {
        if (const platform::Picture* picture = source.Settings().picture) {
            saved = SaveTextureTempFile(*picture, temp);
        }
    });
    Attempt([&] { notice.SetVisible(true); });

    // Only the file written just now is read back: without it the image is
    // empty and the texture gets none.
    TextureBitmap bitmap;
    Attempt([&] {
        if (saved) {
            bitmap = ReadTextureBitmap(temp.file);
        }
    });
    // A name that cannot be made leaves the default texture bound, which
    // then takes the image.
    Attempt([&] { MakeTextureName(view_.textureNames); });
    Attempt([&] { BindTexture(view_.textureNames.at(0)); });
    Attempt([&] { SetLinearFilters(); });
    Attempt([&] { UploadTexture(bitmap); });
    bitmap = {};  // OpenGL holds its own copy now
    Attempt([&] { ClearTextureTempFile(temp); });
    return true;
}

void SphereRenderer::Objekt() {
    BuildSphere(*sphere_);
    for (const SphereBand& band : *sphere_) {
        glBegin(GL_QUAD_STRIP);
        glColor3f(1, 1, 1);
        for (const SphereVertex& vertex : band) {
            glTexCoord2f(vertex.s, vertex.t);
            glVertex3f(vertex.x, vertex.y, vertex.z);
        }
        glEnd();
    }
}

void SphereRenderer::Picture1_Paint() {
    if (!CanDraw()) {
        return;
    }
    glNewList(kSphereList, GL_COMPILE_AND_EXECUTE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    Objekt();
    glEndList();
    platform::SwapBuffers(picture1_.hDC());
}

void SphereRenderer::otoc() {
    if (!CanDraw()) {
        return;
    }
    LoadModelView();
    Picture1_Paint();
}

void SphereRenderer::Pohled() {
    if (!CanDraw()) {
        return;
    }
    glViewport(0, 0, CLng(picture1_.ScaleWidth()), CLng(picture1_.ScaleHeight()));
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    kamera();
}

void SphereRenderer::kamera() {
    const double width = picture1_.ScaleWidth();
    const double height = picture1_.ScaleHeight();
    if (height == 0) {
        return;  // no aspect ratio without a height
    }
    gluPerspective(view_.fieldOfView, width / height, kNearPlane, kFarPlane);
    gluLookAt(view_.eyeX, view_.eyeY, view_.eyeZ, view_.centreX, view_.centreY, view_.centreZ, 0, 1,
              0);
}

void SphereRenderer::FullRedraw() {
    otoc();
    Pohled();
    Picture1_Paint();
}

void SphereRenderer::QuickRedraw() {
    if (!CanDraw()) {
        return;
    }
    LoadModelView();
    glCallList(kSphereList);
    platform::SwapBuffers(picture1_.hDC());
}

bool SphereRenderer::CanDraw() const {
    return contextCurrent_ && picture1_.ScaleWidth() > 0 && picture1_.ScaleHeight() > 0;
}

// Rx * Ry * Rz * S: a vertex is scaled, then turned about z, y and x.
void SphereRenderer::LoadModelView() {
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glRotatef(view_.rotationX, 1, 0, 0);
    glRotatef(view_.rotationY, 0, 1, 0);
    glRotatef(view_.rotationZ, 0, 0, 1);
    glScalef(view_.scale, view_.scale, view_.scale);
}

}  // namespace renderer
