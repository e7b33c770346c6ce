// The viewer's renderer: the OpenGL set-up on the drawing surface, the
// panorama texture, the sphere held in display list 1, the camera, and the
// two redraws that the viewer asks for.
//
// It draws on the picture box it is given and reads and keeps the view in
// the ViewState it is given; both belong to the viewer window. A redraw
// before the set-up has made the context current, or on a surface without
// width or height, draws nothing.
#pragma once

#include <memory>

#include "common/view_state.h"
#include "platform/forms.h"
#include "renderer/sphere_geometry.h"

namespace renderer {

// The viewer's hidden boxes that the texture load uses: the two panoramas
// and the notice that goes with each.
struct PanoramaBoxes {
    platform::PictureBox& Foto_Kucuk;        // the 1024 x 1024 panorama
    platform::PictureBox& Foto_Buyuk;        // the 2048 x 2048 panorama
    platform::PictureBox& Foto_Dusuk_Mesaj;  // the low-quality notice
    platform::PictureBox& Foto_Orta_Mesaj;   // the medium-quality notice
};

class SphereRenderer {
public:
    SphereRenderer(ViewState& view, platform::PictureBox& picture1, PanoramaBoxes boxes);
    SphereRenderer(const SphereRenderer&) = delete;
    SphereRenderer& operator=(const SphereRenderer&) = delete;

    // The one-time set-up: view defaults, pixel format, context, OpenGL
    // state, then the texture. Ends the program after a message box when it
    // fails.
    void opengl_ayarlar1();

    // Loads the panorama that suits the largest texture size through a
    // temporary bitmap file, and shows the notice of that quality. True on
    // every path.
    bool LoadGLTextures();

    // Sends the sphere's quad strips.
    void Objekt();
    // Rebuilds display list 1 while drawing it, then swaps buffers. The
    // surface's Paint event.
    void Picture1_Paint();
    // The model-view transform from the view's rotations and scale, then a draw.
    void otoc();
    // The viewport and the projection for the surface's size, then the camera.
    void Pohled();
    // Perspective and look-at, multiplied onto the projection matrix.
    void kamera();

    // otoc, Pohled, then a second draw: picks up a new size or field of view.
    void FullRedraw();
    // The model-view transform and a replay of display list 1: nothing is
    // worked out and nothing is allocated.
    void QuickRedraw();

private:
    bool CanDraw() const;
    void LoadModelView();

    ViewState& view_;
    platform::PictureBox& picture1_;
    PanoramaBoxes boxes_;
    // Refilled at every rebuild of the list; too large for the stack.
    std::unique_ptr<SphereGeometry> sphere_;
    bool contextCurrent_ = false;
};

}  // namespace renderer
