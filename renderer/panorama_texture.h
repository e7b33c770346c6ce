// The pieces of the panorama texture's load, each callable on its own: the
// choice of panorama by the largest texture size, the temporary bitmap file
// in its per-user folder, and the upload of the bitmap's pixels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "renderer/texture_bitmap.h"

namespace platform {
class Picture;
}

namespace renderer {

enum class Panorama {
    Small,  // 1024 x 1024, shown with the low-quality notice
    Large,  // 2048 x 2048, shown with the medium-quality notice
};

// The small panorama exactly when the largest texture size is 1024; the
// large one for every other value, also below 1024 and 0.
Panorama ChoosePanorama(std::int32_t maxTextureSize);

// The largest texture size that the current OpenGL context accepts; 0 when
// it does not say.
std::int32_t MaxTextureSize();

// The temporary bitmap file: one fixed name inside the per-user texture folder.
struct TextureTempFile {
    std::string folder;  // empty when no per-user folder is known
    std::string file;

    static TextureTempFile Locate();
};

// Deletes the file and removes the folder when it is empty. The file is only
// deleted from a private folder: through a planted symbolic link it would
// delete another folder's file.
void ClearTextureTempFile(const TextureTempFile& temp);

// Creates the folder, mode 0700; false when it exists or cannot be made.
bool MakeTextureFolder(const TextureTempFile& temp);

// Saves the picture as a 24-bit bitmap into the file, and only into a folder
// that is private to this user. False when nothing was written.
bool SaveTextureTempFile(const platform::Picture& picture, const TextureTempFile& temp);

// The steps of the upload, each of which the load tries on its own.
// Makes `textureNames` anew, with one name that OpenGL generates at index 0.
void MakeTextureName(std::vector<std::uint32_t>& textureNames);
// Binds `name` to GL_TEXTURE_2D.
void BindTexture(std::uint32_t name);
// Linear magnification, then linear minification, on the bound texture.
void SetLinearFilters();
// Uploads the bitmap as level 0 of the bound texture (an empty bitmap
// uploads a 0 x 0 image: the texture then has none).
void UploadTexture(const TextureBitmap& bitmap);

}  // namespace renderer
