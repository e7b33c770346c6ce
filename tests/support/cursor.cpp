// The shown cursor's image, for the tests of the hidden cursor.
#include "tests/support/cursor.h"

#include <X11/extensions/Xfixes.h>

namespace testsupport {

bool CursorIsInvisible(Display* display) {
    XFixesCursorImage* image = XFixesGetCursorImage(display);
    if (image == nullptr) {
        return false;
    }
    bool invisible = true;
    for (int i = 0; i < image->width * image->height; ++i) {
        if ((image->pixels[i] >> 24) != 0) {
            invisible = false;
        }
    }
    XFree(image);
    return invisible;
}

}  // namespace testsupport
