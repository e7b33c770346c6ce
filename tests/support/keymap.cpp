/*
 * Gives the test server's keyboard a key for every non-ASCII character of a text. The text is
 * first decoded from UTF-8 into the set of code points from U+0080 up. The keyboard map is then
 * read once: every code point that some key already produces is dropped, and key codes bound to no
 * symbol at all are collected as spare. Each remaining code point gets one spare key code. Nothing
 * is changed unless there are enough spare codes for all of them.
 */
#include "tests/support/keymap.h"

#include <X11/keysym.h>

#include <set>
#include <vector>

namespace testsupport {

namespace {

// The code points of a UTF-8 text from U+0080 up.
std::set<unsigned long> NonAsciiCodePoints(const std::string& text) {
    std::set<unsigned long> points;
    for (std::size_t i = 0; i < text.size();) {
        auto byte = static_cast<unsigned char>(text[i]);
        // The lead byte gives the sequence length; for the bytes 0xD0 0x96 the length is 2 and the
        // point is (0xD0 & 0x1F) << 6 | (0x96 & 0x3F) = 0x416.
        int length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
        unsigned long point = length == 1   ? byte
                              : length == 2 ? byte & 0x1Fu
                              : length == 3 ? byte & 0x0Fu
                                            : byte & 0x07u;
        // The bound stops at the end of the text when a sequence is cut short.
        for (int k = 1; k < length && i + static_cast<std::size_t>(k) < text.size(); ++k) {
            point = point << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3Fu);
        }
        if (point >= 0x80) {
            points.insert(point);
        }
        i += static_cast<std::size_t>(length);
    }
    return points;
}

}  // namespace

bool AddKeysFor(Display* display, const std::string& text) {
    std::set<unsigned long> points = NonAsciiCodePoints(text);
    int minCode = 0, maxCode = 0;
    XDisplayKeycodes(display, &minCode, &maxCode);
    int perCode = 0;
    KeySym* map = XGetKeyboardMapping(display, static_cast<KeyCode>(minCode), maxCode - minCode + 1,
                                      &perCode);
    if (map == nullptr) {
        return false;
    }
    // Latin-1 letters have their own symbols; the others are Unicode symbols.
    auto symbolOf = [](unsigned long point) -> KeySym {
        // For example U+00E9 becomes keysym 0xE9, and U+0416 becomes 0x01000416.
        return point >= 0xA0 && point <= 0xFF ? point : 0x01000000 + point;
    };
    std::vector<int> spare;
    for (int code = minCode; code <= maxCode; ++code) {
        bool empty = true;
        for (int k = 0; k < perCode; ++k) {
            empty = empty && map[(code - minCode) * perCode + k] == NoSymbol;
        }
        if (empty) {
            spare.push_back(code);
        }
        for (int k = 0; k < perCode; ++k) {
            KeySym symbol = map[(code - minCode) * perCode + k];
            // Dropping a code point that any column already produces keeps it from getting a
            // second key.
            std::erase_if(points, [&](unsigned long point) { return symbolOf(point) == symbol; });
        }
    }
    XFree(map);
    if (spare.size() < points.size()) {
        return false;
    }
    std::size_t next = 0;
    for (unsigned long point : points) {
        std::vector<KeySym> symbols(static_cast<std::size_t>(perCode), NoSymbol);
        symbols[0] = symbolOf(point);
        if (perCode > 1) {
            symbols[1] = symbols[0];
        }
        XChangeKeyboardMapping(display, spare[next++], perCode, symbols.data(), 1);
    }
    XSync(display, False);
    return true;
}

}  // namespace testsupport
