// The picture facility: pictures stored as JPEG, decoded on first use, and
// saved as uncompressed 24-bit bitmap files.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace platform {

class Picture {
public:
    // An empty picture.
    Picture();
    // A picture over JPEG bytes that outlive it. Nothing is decoded until the
    // size or the pixels are first asked for.
    explicit Picture(std::span<const std::uint8_t> jpeg);
    ~Picture();
    Picture(Picture&&) noexcept;
    Picture& operator=(Picture&&) noexcept;

    // Size in pixels, from the JPEG header alone; 0 x 0 for an empty picture
    // or one that fails to decode. Damage past the header shows only when
    // the pixels are decoded: from then on the size is 0 x 0 too.
    int Width() const;
    int Height() const;
    bool Empty() const;

    // Rows top-down, each Width() pixels of red, green, blue bytes (a grey
    // picture is widened to RGB). Decodes the whole picture on the first call
    // and keeps the result; empty when it fails to decode. Accepted are 8-bit
    // JPEGs of three colour components or grey; damaged data (even a warning
    // from the decoder, such as a truncated stream) fails the whole picture.
    const std::vector<std::uint8_t>& Rgb() const;

private:
    struct State;
    std::unique_ptr<State> state_;

    // The save decodes straight into the file when the pixels are not held.
    friend bool SavePicture(const Picture& picture, const std::string& path);
};

// Writes the picture as a bitmap file: 14-byte file header, 40-byte info
// header, blue-green-red rows bottom-up, no colour table. The file is created
// with mode 0600 and opened without following a symbolic link; a path that is
// a symbolic link, not a regular file, or a file of another owner is never
// written through, nor is a file that has a second name (hard link). Returns
// false when nothing was written, or when writing failed part way.
//
// Pixels that Rgb() already holds are written from there. Otherwise the
// picture is decoded straight into the file a few rows at a time and is not
// kept: a large picture that is only saved never takes its full size in
// memory. Damage found on the way fails the picture as Rgb() would, and a
// file that this call created is then removed again.
bool SavePicture(const Picture& picture, const std::string& path);

}  // namespace platform
