// Virtual-key codes: the table from key symbols, the choice of the symbol a
// key is known by on the server's keyboard, and that every key press
// reaches KeyDown, also one without a usual code.
#include "tests/platform/layer_fixture.h"

#include <X11/XF86keysym.h>
#include <X11/XKBlib.h>
#include <X11/keysym.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/x11/virtual_keys.h"
#include "platform/x11/connection.h"
#include "tests/platform/test_forms.h"

namespace layertest {
namespace {

using namespace platform;
using x11::kKeyWithoutCode;

// Calls the symbol-level lookup directly with chosen symbols, so no server or layout is needed.
// The cases show that the code follows the symbol, not the key code: key 35 gives 0xBB for plus,
// 0xDD for bracketright and kKeyWithoutCode for udiaeresis. Key 94 is the exception and gives 0xE2
// whatever its symbol, even NoSymbol.
TEST(VirtualKeysTest, EveryKeyGetsItsUsualCodeOrTheCodeForNone) {
    struct Case {
        // Names the case in the failure message, because several cases share a key code.
        const char* what;
        unsigned keyCode;
        // The symbol of the active group, tried first.
        KeySym active;
        // The first group's symbol, used only when the active one has no usual code.
        KeySym first;
        int code;
    };
    const std::vector<Case> cases = {
        {"letter", 38, XK_a, XK_a, 'A'},
        {"letter read shifted", 52, XK_Z, XK_Z, 'Z'},
        {"digits", 10, XK_1, XK_1, '1'},
        {"digit 0", 19, XK_0, XK_0, '0'},
        {"F1", 67, XK_F1, XK_F1, 112},
        {"F10", 76, XK_F10, XK_F10, 121},
        {"F24", 202, XK_F24, XK_F24, 135},
        {"Esc", 9, XK_Escape, XK_Escape, 27},
        {"keypad Page Up", 81, XK_KP_Prior, XK_KP_Prior, 33},
        {"keypad Left", 83, XK_KP_Left, XK_KP_Left, 37},
        {"keypad digit", 90, XK_KP_0, XK_KP_0, 0x60},
        {"keypad plus", 86, XK_KP_Add, XK_KP_Add, 0x6B},
        {"Shift", 50, XK_Shift_R, XK_Shift_R, 16},
        {"Ctrl", 105, XK_Control_R, XK_Control_R, 17},
        {"Alt", 64, XK_Alt_L, XK_Alt_L, 18},
        {"AltGr", 108, XK_ISO_Level3_Shift, XK_ISO_Level3_Shift, 18},
        {"Windows key", 133, XK_Super_L, XK_Super_L, 0x5B},
        {"menu key", 135, XK_Menu, XK_Menu, 0x5D},
        {"Caps Lock", 66, XK_Caps_Lock, XK_Caps_Lock, 0x14},
        {"Num Lock", 77, XK_Num_Lock, XK_Num_Lock, 0x90},
        {"semicolon", 47, XK_semicolon, XK_semicolon, 0xBA},
        {"equal", 21, XK_equal, XK_equal, 0xBB},
        {"plus, on any layout", 35, XK_plus, XK_plus, 0xBB},
        {"comma", 59, XK_comma, XK_comma, 0xBC},
        {"minus", 20, XK_minus, XK_minus, 0xBD},
        {"period", 60, XK_period, XK_period, 0xBE},
        {"slash", 61, XK_slash, XK_slash, 0xBF},
        {"grave", 49, XK_grave, XK_grave, 0xC0},
        {"bracket left", 34, XK_bracketleft, XK_bracketleft, 0xDB},
        {"backslash", 51, XK_backslash, XK_backslash, 0xDC},
        {"bracket right", 35, XK_bracketright, XK_bracketright, 0xDD},
        {"apostrophe", 48, XK_apostrophe, XK_apostrophe, 0xDE},
        {"102nd key, less", 94, XK_less, XK_less, 0xE2},
        {"102nd key, backslash on a British layout", 94, XK_backslash, XK_backslash, 0xE2},
        {"102nd key without a symbol", 94, NoSymbol, NoSymbol, 0xE2},
        {"less on another key code", 201, XK_less, XK_less, 0xE2},
        {"volume mute", 121, XF86XK_AudioMute, XF86XK_AudioMute, 0xAD},
        {"play", 172, XF86XK_AudioPlay, XF86XK_AudioPlay, 0xB3},
        {"browser back", 166, XF86XK_Back, XF86XK_Back, 0xA6},
        // Keys without a usual code.
        {"s cedilla", 47, XK_scedilla, XK_scedilla, kKeyWithoutCode},
        {"g breve", 34, XK_gbreve, XK_gbreve, kKeyWithoutCode},
        {"u diaeresis", 35, XK_udiaeresis, XK_udiaeresis, kKeyWithoutCode},
        {"o diaeresis", 59, XK_odiaeresis, XK_odiaeresis, kKeyWithoutCode},
        {"c cedilla", 60, XK_ccedilla, XK_ccedilla, kKeyWithoutCode},
        {"dotless i", 31, XK_idotless, XK_idotless, kKeyWithoutCode},
        {"asterisk", 20, XK_asterisk, XK_asterisk, kKeyWithoutCode},
        {"dead key", 21, XK_dead_acute, XK_dead_acute, kKeyWithoutCode},
        {"no symbol", 97, NoSymbol, NoSymbol, kKeyWithoutCode},
        // The active group's symbol first, the first group's when that has none.
        {"active group wins", 21, XK_minus, XK_equal, 0xBD},
        {"first group for a Turkish letter", 47, XK_scedilla, XK_semicolon, 0xBA},
        {"first group for a Cyrillic letter", 38, XK_Cyrillic_ef, XK_a, 'A'},
        {"first group without a symbol", 31, XK_idotless, NoSymbol, kKeyWithoutCode},
    };
    for (const Case& c : cases) {
        // Streaming `what` after the check tells which case failed while the loop goes on through
        // the rest.
        EXPECT_EQ(x11::VirtualKeyOf(c.keyCode, c.active, c.first), c.code) << c.what;
    }
}

// Holds for every symbol, mapped or not: the result of UsualVirtualKey stays in [0, 0xFF).
TEST(VirtualKeysTest, TheCodeForNoneIsNoUsualCode) {
    // Every symbol of the core ranges and of the vendor keys.
    std::vector<KeySym> symbols;
    // 65535 core symbols, then 256 vendor symbols at 0x1008FF00 to 0x1008FFFF.
    for (KeySym symbol = 1; symbol <= 0xFFFF; ++symbol) {
        symbols.push_back(symbol);
    }
    for (KeySym symbol = 0x1008FF00; symbol <= 0x1008FFFF; ++symbol) {
        symbols.push_back(symbol);
    }
    for (KeySym symbol : symbols) {
        const int code = x11::UsualVirtualKey(symbol);
        // ASSERT stops at the first bad symbol and prints it in hex, instead of flooding the log
        // with up to 65791 failures.
        ASSERT_TRUE(code >= 0 && code < 0xFF) << "symbol " << std::hex << symbol;
    }
}

// Gives the test's server a keyboard layout before the layer connects.
LayerOptions WithLayout(const std::string& layout) {
    // Only beforeInitialise is set, so the server's other options keep their defaults.
    LayerOptions options;
    // `layout` is captured by value, because the lambda runs after WithLayout has returned.
    options.beforeInitialise = [layout](testsupport::XServer& server) {
        testsupport::Process setxkbmap({"/usr/bin/setxkbmap", "-layout", layout},
                                       {{"DISPLAY", server.DisplayName()}});
        // A run that does not end within 20 seconds counts the same as a non-zero exit. Throwing
        // makes the fixture fail before any test body runs, with setxkbmap's stderr in the
        // message.
        if (!setxkbmap.WaitExit(std::chrono::seconds(20)) || setxkbmap.ExitStatus() != 0) {
            throw std::runtime_error("setxkbmap -layout " + layout + " failed: " +
                                     setxkbmap.Stderr());
        }
    };
    return options;
}

// The layer on a server with the keyboard layout `kLayout`.
template <const char* kLayout>
class KeyboardTest : public LayerTest {
protected:
    // A const char* template argument needs a namespace-scope array such as kUsAndTurkish, not a
    // string literal. Each layout therefore gets its own fixture type.
    LayerOptions Options() const override { return WithLayout(kLayout); }
};

// A US keyboard with a Turkish second group.
constexpr char kUsAndTurkish[] = "us,tr";
using TwoGroupKeyboardTest = KeyboardTest<kUsAndTurkish>;

TEST_F(TwoGroupKeyboardTest, AKeyIsKnownByItsFirstLevelInTheActiveGroup) {
    struct Case {
        const char* what;
        unsigned keyCode;
        unsigned state;
        int code;
    };
    // Group 1 is the second group, since XKB counts groups from zero. XkbBuildCoreState puts it in
    // the group bits of a core state, giving 0x2000 with no modifiers.
    const unsigned second = XkbBuildCoreState(0, 1);
    // Shift and Caps Lock never change the code, because the key is read at its first level. Only
    // the group bits in `state` choose which layout's symbol counts.
    const std::vector<Case> cases = {
        {"a", 38, 0, 'A'},
        {"a with Shift", 38, ShiftMask, 'A'},
        {"a with Caps Lock", 38, LockMask, 'A'},
        {"1 with Shift", 10, ShiftMask, '1'},
        {"equal", 21, 0, 0xBB},
        {"equal with Shift", 21, ShiftMask, 0xBB},
        {"Turkish minus on the same key", 21, second, 0xBD},
        {"backslash", 51, 0, 0xDC},
        {"Turkish comma on the same key", 51, second | ShiftMask, 0xBC},
        {"s cedilla: the first group's semicolon", 47, second, 0xBA},
        {"dotless i: the first group's i", 31, second, 'I'},
        {"102nd key", 94, 0, 0xE2},
        {"102nd key with Shift", 94, ShiftMask | second, 0xE2},
        {"Page Up on the keypad", 81, 0, 33},
    };
    for (const Case& c : cases) {
        // The event is built in memory and never sent. Value-initialising it zeroes every field
        // that VirtualKeyOf does not need.
        XKeyEvent event{};
        event.type = KeyPress;
        // The display must be the layer's, because the symbols come from that connection's
        // keyboard map.
        event.display = x11::display();
        event.keycode = c.keyCode;
        event.state = c.state;
        EXPECT_EQ(x11::VirtualKeyOf(event), c.code) << c.what;
    }
}

constexpr char kTurkish[] = "tr";
using TurkishKeyboardTest = KeyboardTest<kTurkish>;

// Real key presses on a Turkish-only layout go through xdotool and the BoxForm. With one group
// there is nothing to fall back to, so dotless i (31) gives kKeyWithoutCode here, while in the
// two-group test it gave 'I'.
TEST_F(TurkishKeyboardTest, EveryKeyPressReachesKeyDown) {
    struct Case {
        const char* keyCode;
        int code;
    };
    // Pressed by key code, so that the layout's own symbols arrive.
    const std::vector<Case> cases = {
        {"47", kKeyWithoutCode},  // s cedilla
        {"34", kKeyWithoutCode},  // g breve
        {"35", kKeyWithoutCode},  // u diaeresis
        {"59", kKeyWithoutCode},  // o diaeresis
        {"60", kKeyWithoutCode},  // c cedilla
        {"31", kKeyWithoutCode},  // dotless i
        {"48", 'I'},              // i
        {"20", kKeyWithoutCode},  // asterisk
        {"51", 0xBC},             // comma
        {"61", 0xBE},             // period
        {"94", 0xE2},             // the 102nd key
        {"108", 18},              // AltGr
        {"121", 0xAD},            // volume mute
        {"38", 'A'},
    };
    // Key codes go to xdotool as numeric strings, so it presses them by key code and the layout's
    // own symbols arrive.
    std::vector<std::string> keys;
    for (const auto& c : cases) {
        keys.push_back(c.keyCode);
    }
    // KeyDownCodesOf adds a closing F12 and removes it again, so `codes` holds only these presses,
    // in order.
    std::vector<int> codes = KeyDownCodesOf(Server(), keys);
    // The size is checked first, because the loop below indexes `codes` by the case index.
    ASSERT_EQ(codes.size(), cases.size())
        << "only " << codes.size() << " of " << cases.size() << " key presses reached KeyDown";
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(codes[i], cases[i].code) << "key code " << cases[i].keyCode;
    }
}

}  // namespace
}  // namespace layertest
