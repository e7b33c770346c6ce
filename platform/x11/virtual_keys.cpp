// The key table of the form runtime: X key symbols to virtual-key codes.
//
// A key's code names the key, not the character it types at the moment, so
// it comes from the symbol on the key's first level, read with no modifier:
// Shift, Caps Lock, AltGr and Num Lock never change it (Shift+1 is still
// '1', and the keypad keys keep their navigation codes). The symbol is the
// one of the keyboard group in use; when that one has no usual code (a
// Cyrillic or Turkish letter), the first group's symbol of the same key is
// tried, as a keyboard with a second layout keeps the codes of its first.
// The 102nd key goes by its key code: its symbols differ from layout to
// layout (less, backslash, ...), and it has a code of its own. Whatever
// is left gets kKeyWithoutCode, so that no key press is lost.
#include "platform/x11/virtual_keys.h"

#include "platform/key_codes.h"

#include <X11/XF86keysym.h>
#include <X11/XKBlib.h>
#include <X11/keysym.h>

#include <initializer_list>

namespace platform::x11 {

namespace {

// Codes of the symbols that are not in a run (letters, digits, F keys).
struct SymbolCode {
    KeySym symbol;
    int code;
};

constexpr SymbolCode kSymbolCodes[] = {
    // Editing and control keys.
    {XK_Cancel, 0x03},
    {XK_Break, 0x03},
    {XK_BackSpace, 0x08},
    {XK_Tab, 0x09},
    {XK_ISO_Left_Tab, 0x09},
    {XK_KP_Tab, 0x09},
    {XK_Clear, 0x0C},
    {XK_KP_Begin, 0x0C},
    {XK_Return, VK_RETURN},
    {XK_KP_Enter, VK_RETURN},
    {XK_Shift_L, VK_SHIFT},
    {XK_Shift_R, VK_SHIFT},
    {XK_Control_L, VK_CONTROL},
    {XK_Control_R, VK_CONTROL},
    // AltGr is the right Alt key; it reports as Alt.
    {XK_Alt_L, VK_MENU},
    {XK_Alt_R, VK_MENU},
    {XK_Meta_L, VK_MENU},
    {XK_Meta_R, VK_MENU},
    {XK_ISO_Level3_Shift, VK_MENU},
    {XK_Mode_switch, VK_MENU},
    {XK_Pause, 0x13},
    {XK_Caps_Lock, 0x14},
    {XK_Hangul, 0x15},
    {XK_Hangul_Hanja, 0x19},
    {XK_Kanji, 0x19},
    {XK_Henkan_Mode, 0x1C},
    {XK_Muhenkan, 0x1D},
    {XK_Escape, VK_ESCAPE},
    {XK_space, VK_SPACE},
    {XK_KP_Space, VK_SPACE},
    // Navigation, also on the keypad.
    {XK_Prior, VK_PRIOR},
    {XK_KP_Prior, VK_PRIOR},
    {XK_Next, VK_NEXT},
    {XK_KP_Next, VK_NEXT},
    {XK_End, VK_END},
    {XK_KP_End, VK_END},
    {XK_Home, VK_HOME},
    {XK_KP_Home, VK_HOME},
    {XK_Left, VK_LEFT},
    {XK_KP_Left, VK_LEFT},
    {XK_Up, VK_UP},
    {XK_KP_Up, VK_UP},
    {XK_Right, VK_RIGHT},
    {XK_KP_Right, VK_RIGHT},
    {XK_Down, VK_DOWN},
    {XK_KP_Down, VK_DOWN},
    {XK_Select, 0x29},
    {XK_Execute, 0x2B},
    {XK_Print, 0x2C},
    {XK_Sys_Req, 0x2C},
    {XK_Insert, 0x2D},
    {XK_KP_Insert, 0x2D},
    {XK_Delete, 0x2E},
    {XK_KP_Delete, 0x2E},
    {XK_Help, 0x2F},
    {XK_Super_L, 0x5B},
    {XK_Super_R, 0x5C},
    {XK_Menu, 0x5D},
    {XF86XK_Sleep, 0x5F},
    // Keypad operators.
    {XK_KP_Multiply, 0x6A},
    {XK_KP_Add, 0x6B},
    {XK_KP_Separator, 0x6C},
    {XK_KP_Subtract, 0x6D},
    {XK_KP_Decimal, 0x6E},
    {XK_KP_Divide, 0x6F},
    {XK_Num_Lock, 0x90},
    {XK_Scroll_Lock, 0x91},
    // Browser, volume and media keys.
    {XF86XK_Back, 0xA6},
    {XF86XK_Forward, 0xA7},
    {XF86XK_Refresh, 0xA8},
    {XF86XK_Reload, 0xA8},
    {XF86XK_Stop, 0xA9},
    {XF86XK_Search, 0xAA},
    {XF86XK_Favorites, 0xAB},
    {XF86XK_HomePage, 0xAC},
    {XF86XK_AudioMute, 0xAD},
    {XF86XK_AudioLowerVolume, 0xAE},
    {XF86XK_AudioRaiseVolume, 0xAF},
    {XF86XK_AudioNext, 0xB0},
    {XF86XK_AudioPrev, 0xB1},
    {XF86XK_AudioStop, 0xB2},
    {XF86XK_AudioPlay, 0xB3},
    {XF86XK_AudioPause, 0xB3},
    {XF86XK_Mail, 0xB4},
    {XF86XK_AudioMedia, 0xB5},
    {XF86XK_MyComputer, 0xB6},
    {XF86XK_Calculator, 0xB7},
    // Punctuation: the codes of the keys of a US keyboard; plus, comma,
    // minus and period keep their codes on every layout.
    {XK_semicolon, 0xBA},
    {XK_equal, 0xBB},
    {XK_plus, 0xBB},
    {XK_comma, 0xBC},
    {XK_minus, 0xBD},
    {XK_period, 0xBE},
    {XK_slash, 0xBF},
    {XK_grave, 0xC0},
    {XK_bracketleft, 0xDB},
    {XK_backslash, 0xDC},
    {XK_bracketright, 0xDD},
    {XK_apostrophe, 0xDE},
    // The 102nd key, on a keyboard whose key codes place it elsewhere.
    {XK_less, 0xE2},
};

// The 102nd key's own code.
constexpr int kCode102nd = 0xE2;

}  // namespace

int UsualVirtualKey(KeySym symbol) {
    if (symbol >= XK_a && symbol <= XK_z) {
        return static_cast<int>(symbol - XK_a) + 'A';
    }
    if (symbol >= XK_A && symbol <= XK_Z) {
        return static_cast<int>(symbol - XK_A) + 'A';
    }
    if (symbol >= XK_0 && symbol <= XK_9) {
        return static_cast<int>(symbol - XK_0) + '0';
    }
    if (symbol >= XK_KP_0 && symbol <= XK_KP_9) {
        return static_cast<int>(symbol - XK_KP_0) + 0x60;
    }
    if (symbol >= XK_F1 && symbol <= XK_F24) {
        return static_cast<int>(symbol - XK_F1) + VK_F1;
    }
    for (const SymbolCode& entry : kSymbolCodes) {
        if (entry.symbol == symbol) {
            return entry.code;
        }
    }
    return 0;
}

int VirtualKeyOf(unsigned keyCode, KeySym activeGroupSymbol, KeySym firstGroupSymbol) {
    if (keyCode == kKeyCode102nd) {
        return kCode102nd;
    }
    for (KeySym symbol : {activeGroupSymbol, firstGroupSymbol}) {
        if (int code = UsualVirtualKey(symbol); code != 0) {
            return code;
        }
    }
    return kKeyWithoutCode;
}

int VirtualKeyOf(XKeyEvent& event) {
    // The event's group, without any modifier: the key's first level there.
    unsigned groupOnly = XkbBuildCoreState(0, XkbGroupForCoreState(event.state));
    unsigned modifiersUsed = 0;
    KeySym active = NoSymbol;
    if (!XkbLookupKeySym(event.display, static_cast<KeyCode>(event.keycode), groupOnly,
                         &modifiersUsed, &active)) {
        active = NoSymbol;
    }
    // Index 0 is the first group's first level.
    return VirtualKeyOf(event.keycode, active, XLookupKeysym(&event, 0));
}

}  // namespace platform::x11
