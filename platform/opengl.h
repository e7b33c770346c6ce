// The window-system binding of OpenGL, over GLX.
#pragma once

#include <cstdint>

#include "platform/types.h"

namespace platform {

// A pixel-format request: 40 bytes, as the program builds it.
struct PIXELFORMATDESCRIPTOR {
    std::uint16_t nSize = 0;
    std::uint16_t nVersion = 0;
    std::uint32_t dwFlags = 0;
    std::uint8_t iPixelType = 0;
    std::uint8_t cColorBits = 0;
    std::uint8_t cRedBits = 0;
    std::uint8_t cRedShift = 0;
    std::uint8_t cGreenBits = 0;
    std::uint8_t cGreenShift = 0;
    std::uint8_t cBlueBits = 0;
    std::uint8_t cBlueShift = 0;
    std::uint8_t cAlphaBits = 0;
    std::uint8_t cAlphaShift = 0;
    std::uint8_t cAccumBits = 0;
    std::uint8_t cAccumRedBits = 0;
    std::uint8_t cAccumGreenBits = 0;
    std::uint8_t cAccumBlueBits = 0;
    std::uint8_t cAccumAlphaBits = 0;
    std::uint8_t cDepthBits = 0;
    std::uint8_t cStencilBits = 0;
    std::uint8_t cAuxBuffers = 0;
    std::uint8_t iLayerType = 0;
    std::uint8_t bReserved = 0;
    std::uint32_t dwLayerMask = 0;
    std::uint32_t dwVisibleMask = 0;
    std::uint32_t dwDamageMask = 0;
};
static_assert(sizeof(PIXELFORMATDESCRIPTOR) == 40);

inline constexpr std::uint32_t PFD_DOUBLEBUFFER = 0x00000001;
inline constexpr std::uint32_t PFD_DRAW_TO_WINDOW = 0x00000004;
inline constexpr std::uint32_t PFD_DRAW_TO_BITMAP = 0x00000008;
inline constexpr std::uint32_t PFD_SUPPORT_OPENGL = 0x00000020;
inline constexpr std::uint32_t PFD_NEED_PALETTE = 0x00000080;
inline constexpr std::uint8_t PFD_TYPE_RGBA = 0;
inline constexpr std::uint8_t PFD_TYPE_COLORINDEX = 1;
inline constexpr std::uint8_t PFD_MAIN_PLANE = 0;

// An OpenGL rendering context.
struct RenderingContext;
using HGLRC = RenderingContext*;

// The 1-based index of the pixel format that best matches the request: an
// exact match of every asked value first, else the closest; 0 when none
// matches or the server has no GLX.
int ChoosePixelFormat(HDC dc, const PIXELFORMATDESCRIPTOR* request);

// The pixel format set on the device context's window; 0 while none is set.
int GetPixelFormat(HDC dc);

// Fills `description` (when it is given and `size` holds the whole structure)
// with what pixel format `format` offers. Returns the number of pixel
// formats, 0 when `format` is not one of them or the server has no GLX.
int DescribePixelFormat(HDC dc, int format, UINT size, PIXELFORMATDESCRIPTOR* description);

// Sets the pixel format on the device context's window, once. FALSE when the
// window's visual cannot carry it.
BOOL SetPixelFormat(HDC dc, int format, const PIXELFORMATDESCRIPTOR* request);

// A direct rendering context for the device context's pixel format; null on
// failure.
HGLRC wglCreateContext(HDC dc);

// Makes the context current on the calling thread with the device context's
// window as its drawable.
BOOL wglMakeCurrent(HDC dc, HGLRC context);

// Shows the back buffer of the device context's window.
BOOL SwapBuffers(HDC dc);

}  // namespace platform
