// Text with Xft: fonts through fontconfig, cached per style; the screen's DPI.
#include <X11/Xft/Xft.h>
#include <X11/Xresource.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "platform/x11/connection.h"
#include "platform/x11/layer.h"
#include "platform/x11/text.h"
#include "platform/x11/twips.h"

namespace platform::x11 {

namespace {

// Xft measures with 16-bit advances: long lines are measured and drawn in
// pieces small enough that no piece overflows them.
constexpr std::size_t kPieceLength = 64;
// X coordinates are 16-bit: nothing right of this can be seen.
constexpr int kCoordinateLimit = 32767;

// Fonts stay open for the life of the connection.
XftFont* FontFor(const TextStyle& style) {
    // With no connection there is no font, and callers then measure and draw nothing.
    if (!IsOpen()) {
        return nullptr;
    }
    auto& cache = layer().text.fonts;
    int pixels = PointsToPixels(style.points);
    // Keyed by pixel size, not points, so sizes that round to the same pixels share one font.
    std::tuple key{style.font, pixels, style.bold, style.italic};
    auto found = cache.find(key);
    if (found != cache.end()) {
        return found->second;
    }
    XftFont* font =
        XftFontOpen(display(), screen(), XFT_FAMILY, XftTypeString, style.font.c_str(),
                    XFT_PIXEL_SIZE, XftTypeDouble, static_cast<double>(pixels), XFT_WEIGHT,
                    XftTypeInteger, style.bold ? XFT_WEIGHT_BOLD : XFT_WEIGHT_MEDIUM, XFT_SLANT,
                    XftTypeInteger, style.italic ? XFT_SLANT_ITALIC : XFT_SLANT_ROMAN, nullptr);
    // A failed open is cached as null too, so the same style is not tried again.
    cache.emplace(key, font);
    return font;
}

// Decodes UTF-8; every malformed byte becomes U+FFFD, so that no input stops
// the text short.
std::vector<FcChar32> Decode(std::string_view utf8) {
    std::vector<FcChar32> out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        auto lead = static_cast<unsigned char>(utf8[i]);
        int extra = 0;
        FcChar32 code = 0;
        FcChar32 least = 0;
        // For C3 A9, extra is 1 and code starts as 3, then (3 << 6) | 0x29 = 0xE9. A lone
        // continuation byte, or any byte from F8 up, is no lead and becomes U+FFFD.
        if (lead < 0x80) {
            out.push_back(lead);
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1, code = lead & 0x1F, least = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2, code = lead & 0x0F, least = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3, code = lead & 0x07, least = 0x10000;
        } else {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        // Checks that all continuation bytes exist before reading them, so a sequence cut off at
        // the end fails here.
        bool valid = i + static_cast<std::size_t>(extra) < utf8.size();
        for (int k = 1; valid && k <= extra; ++k) {
            auto next = static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]);
            valid = (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3F);
        }
        // Rejects overlong forms, code points past U+10FFFF and surrogates. Only the lead byte is
        // consumed, so the rest are looked at again: C0 80 gives two U+FFFD.
        if (!valid || code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(code);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

// Splits decoded text at '\n'; a '\r' before it goes too.
std::vector<std::vector<FcChar32>> Lines(std::string_view utf8) {
    // Starts with one line, so empty text is one empty line. "a\r\nb" gives "a" and "b"; "a\n"
    // gives "a" and "". A '\r' not followed by '\n' stays.
    std::vector<std::vector<FcChar32>> lines(1);
    for (FcChar32 code : Decode(utf8)) {
        if (code == '\n') {
            if (!lines.back().empty() && lines.back().back() == '\r') {
                lines.back().pop_back();
            }
            lines.emplace_back();
        } else {
            lines.back().push_back(code);
        }
    }
    return lines;
}

int Advance(XftFont* font, const FcChar32* text, std::size_t length) {
    XGlyphInfo extents{};
    XftTextExtents32(display(), font, text, static_cast<int>(length), &extents);
    // xOff is the pen advance, not the ink width.
    return extents.xOff;
}

int LineWidth(XftFont* font, const std::vector<FcChar32>& line) {
    long width = 0;
    for (std::size_t start = 0; start < line.size(); start += kPieceLength) {
        width += Advance(font, line.data() + start, std::min(kPieceLength, line.size() - start));
        // Stops adding once past half of INT_MAX, so the cast below cannot overflow.
        if (width > std::numeric_limits<int>::max() / 2) {
            break;
        }
    }
    return static_cast<int>(width);
}

double ReadDpi() {
    Display* dpy = display();
    // The Xft.dpi resource comes first. A value that does not parse, or is not positive, falls
    // through to the screen's physical size.
    if (const char* resources = XResourceManagerString(dpy)) {
        XrmInitialize();
        XrmDatabase database = XrmGetStringDatabase(resources);
        char* type = nullptr;
        XrmValue value{};
        double dpi = 0;
        if (database != nullptr &&
            XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) == True &&
            value.addr != nullptr) {
            char* end = nullptr;
            dpi = std::strtod(value.addr, &end);
            if (end == value.addr || !std::isfinite(dpi)) {
                dpi = 0;
            }
        }
        if (database != nullptr) {
            XrmDestroyDatabase(database);
        }
        if (dpi > 0) {
            return dpi;
        }
    }
    // For example, 1920 pixels over 508 millimetres gives 96. A screen that reports no size also
    // gives 96.
    int pixels = DisplayWidth(dpy, screen());
    int millimetres = DisplayWidthMM(dpy, screen());
    if (pixels <= 0 || millimetres <= 0) {
        return 96;
    }
    // Not rounded here: the whole-number factor is rounded once, from this.
    return pixels * 25.4 / millimetres;
}

bool IsContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The longest prefix of `word`, ending on a character boundary, that fits in
// `maxWidth`; at least one character.
std::size_t FittingPrefix(const TextStyle& style, std::string_view word, int maxWidth) {
    std::vector<std::size_t> ends;
    // ends holds the byte offset after each character: for 68 C3 A9 it is 1 and 3.
    for (std::size_t i = 1; i <= word.size(); ++i) {
        if (i == word.size() || !IsContinuationByte(word[i])) {
            ends.push_back(i);
        }
    }
    std::size_t low = 0;  // ends[low] always fits, or is the one character we must take
    std::size_t high = ends.size();
    // A binary search for the longest prefix that fits. low starts at the first character whether
    // it fits or not, so WrapText always moves on.
    while (high - low > 1) {
        std::size_t middle = (low + high) / 2;
        if (MeasureText(style, word.substr(0, ends[middle])).width <= maxWidth) {
            low = middle;
        } else {
            high = middle;
        }
    }
    // ends is empty only for an empty word, which gives 0.
    return ends.empty() ? word.size() : ends[low];
}

}  // namespace

double MeasuredDpi() {
    if (!IsOpen()) {
        return 96;
    }
    // Read once per connection and cached in the layer; 0 or less means not read yet. Without a
    // connection, 96 is returned and nothing is cached.
    double& dpi = layer().text.dpi;
    if (dpi <= 0) {
        dpi = ReadDpi();
    }
    return dpi;
}

int TwipsPerPixel() {
    return TwipsPerPixelFor(MeasuredDpi());
}

double ScreenDpi() {
    // Twips are 1440 to the inch, so this is the DPI that a whole number of twips per pixel gives:
    // 15 twips per pixel yields 96.
    return 1440.0 / TwipsPerPixel();
}

int PointsToPixels(double points) {
    // For example, 10 points at 96 DPI is round(13.33) = 13 pixels, kept within 1 to 4096.
    double pixels = std::round(points * ScreenDpi() / 72.0);
    return static_cast<int>(std::clamp(pixels, 1.0, 4096.0));
}

int LineHeight(const TextStyle& style) {
    XftFont* font = FontFor(style);
    // Gives 0 without a font; the dialog's layout guards this with max.
    return font == nullptr ? 0 : font->ascent + font->descent;
}

TextSize MeasureText(const TextStyle& style, std::string_view utf8) {
    XftFont* font = FontFor(style);
    if (font == nullptr) {
        return {};
    }
    TextSize size;
    // The width is that of the widest line. The height is one font line per line, capped at
    // INT_MAX, so empty text still has one line's height.
    auto lines = Lines(utf8);
    for (const auto& line : lines) {
        size.width = std::max(size.width, LineWidth(font, line));
    }
    size.height = static_cast<int>(
        std::min<std::size_t>(lines.size() * static_cast<std::size_t>(font->ascent + font->descent),
                              std::numeric_limits<int>::max()));
    return size;
}

std::vector<std::string> WrapText(const TextStyle& style, std::string_view text, int maxWidth,
                                  std::size_t maxLines) {
    auto width = [&](std::string_view part) { return MeasureText(style, part).width; };
    std::vector<std::string> lines;
    auto push = [&](std::string line) {
        // At most maxLines + 1 lines are kept; the extra line only tells the end that text was
        // left over.
        if (lines.size() < maxLines + 1) {
            lines.push_back(std::move(line));
        }
    };
    std::size_t start = 0;
    // Each '\n' ends a paragraph, which starts a new line. After a trailing '\n', start equals
    // text.size(), which gives a final empty line.
    while (start <= text.size() && lines.size() <= maxLines) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view paragraph = text.substr(start, end - start);
        std::string current;
        std::size_t position = 0;
        // Words are split at single spaces, and running up to paragraph.size() inclusive takes in
        // the last word.
        while (position <= paragraph.size() && lines.size() <= maxLines) {
            std::size_t blank = paragraph.find(' ', position);
            if (blank == std::string_view::npos) {
                blank = paragraph.size();
            }
            std::string_view word = paragraph.substr(position, blank - position);
            position = blank + 1;
            std::string candidate =
                current.empty() ? std::string(word) : current + " " + std::string(word);
            if (width(candidate) <= maxWidth) {
                current = std::move(candidate);
                continue;
            }
            if (!current.empty()) {
                push(std::move(current));
                current.clear();
            }
            // A word wider than maxWidth on its own is cut into pieces that fit, each on its own
            // line; the rest starts the next line.
            while (!word.empty() && width(word) > maxWidth && lines.size() <= maxLines) {
                std::size_t cut = FittingPrefix(style, word, maxWidth);
                push(std::string(word.substr(0, cut)));
                word.remove_prefix(cut);
            }
            current = std::string(word);
        }
        push(std::move(current));
        start = end + 1;
    }
    // With maxLines 4 and text needing six lines, five are collected; the fifth is dropped and an
    // ellipsis is added to the fourth.
    if (lines.size() > maxLines) {
        lines.resize(maxLines);
        lines.back() += "\u2026";
    }
    return lines;
}

TextSize DrawText(Drawable target, Visual* visual, Colormap colormap, const TextStyle& style, int x,
                  int y, std::string_view utf8) {
    XftFont* font = FontFor(style);
    if (font == nullptr || target == None) {
        return {};
    }
    XftDraw* draw = XftDrawCreate(display(), target, visual, colormap);
    if (draw == nullptr) {
        return {};
    }
    XRenderColor render{};
    // 8-bit channels scale to 16 bits by 0x101, so 0xC0 becomes 0xC0C0.
    render.red = static_cast<unsigned short>(((style.colour >> 16) & 0xFF) * 0x101);
    render.green = static_cast<unsigned short>(((style.colour >> 8) & 0xFF) * 0x101);
    render.blue = static_cast<unsigned short>((style.colour & 0xFF) * 0x101);
    render.alpha = 0xFFFF;
    XftColor colour{};
    if (!XftColorAllocValue(display(), visual, colormap, &render, &colour)) {
        XftDrawDestroy(draw);
        return {};
    }
    TextSize size;
    int lineHeight = font->ascent + font->descent;
    // y is the top of the first line; the baseline is one ascent below it.
    int baseline = y + font->ascent;
    for (const auto& line : Lines(utf8)) {
        int penX = x;
        // Drawing stops once the pen passes the coordinate limit, and lines whose top lies past it
        // are skipped. The size returned is still measured over the whole text.
        for (std::size_t start = 0; start < line.size() && penX <= kCoordinateLimit;
             start += kPieceLength) {
            std::size_t length = std::min(kPieceLength, line.size() - start);
            if (baseline - font->ascent <= kCoordinateLimit) {
                XftDrawString32(draw, &colour, font, penX, baseline, line.data() + start,
                                static_cast<int>(length));
            }
            penX += Advance(font, line.data() + start, length);
        }
        size.width = std::max(size.width, LineWidth(font, line));
        size.height += lineHeight;
        baseline += lineHeight;
    }
    // The colour and the draw object are made and freed on every call.
    XftColorFree(display(), visual, colormap, &colour);
    XftDrawDestroy(draw);
    return size;
}

}  // namespace platform::x11
