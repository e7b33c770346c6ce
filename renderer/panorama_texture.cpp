#include "renderer/panorama_texture.h"

#include <GL/gl.h>

#include <type_traits>

#include "platform/files.h"
#include "platform/picture.h"
#include "platform/private_folder.h"

namespace renderer {

namespace {

constexpr char kTextureFileName[] = "panorama.bmp";
// Pixel bytes in blue, green, red order, as a bitmap file holds them.
constexpr GLenum kBgrExt = 0x80E0;
// Three components: red, green, blue.
constexpr GLint kRgbComponents = 3;

}  // namespace

Panorama ChoosePanorama(std::int32_t maxTextureSize) {
    return maxTextureSize == 1024 ? Panorama::Small : Panorama::Large;
}

std::int32_t MaxTextureSize() {
    GLint size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    return size;
}

TextureTempFile TextureTempFile::Locate() {
    TextureTempFile temp;
    temp.folder = platform::TextureFolder();
    if (!temp.folder.empty()) {
        temp.file = temp.folder + "/" + kTextureFileName;
    }
    return temp;
}

void ClearTextureTempFile(const TextureTempFile& temp) {
    if (temp.folder.empty()) {
        return;
    }
    if (platform::IsPrivateFolder(temp.folder)) {
        platform::Kill(temp.file);
    }
    platform::RmDir(temp.folder);
}

bool MakeTextureFolder(const TextureTempFile& temp) {
    return !temp.folder.empty() && platform::MkDir(temp.folder);
}

bool SaveTextureTempFile(const platform::Picture& picture, const TextureTempFile& temp) {
    if (temp.folder.empty() || !platform::IsPrivateFolder(temp.folder)) {
        return false;
    }
    return platform::SavePicture(picture, temp.file);
}

void MakeTextureName(std::vector<std::uint32_t>& textureNames) {
    textureNames.assign(1, 0);
    static_assert(std::is_same_v<GLuint, std::uint32_t>);
    glGenTextures(1, textureNames.data());
}

void BindTexture(std::uint32_t name) {
    glBindTexture(GL_TEXTURE_2D, name);
}

void SetLinearFilters() {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
}

void UploadTexture(const TextureBitmap& bitmap) {
    // The bitmap's rows are padded to four bytes, which is what OpenGL reads
    // per row at its default unpack alignment: the upload stays in the block.
    glTexImage2D(GL_TEXTURE_2D, 0, kRgbComponents, bitmap.width, bitmap.height, 0, kBgrExt,
                 GL_UNSIGNED_BYTE, bitmap.Empty() ? nullptr : bitmap.pixels.get());
}

}  // namespace renderer
