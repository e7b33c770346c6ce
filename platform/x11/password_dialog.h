// The password provider's dialog, and the wiped buffer that holds what is
// typed into it.
// Internal to the layer: nothing outside platform/ (and its tests) includes it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/password_provider.h"
#include "platform/types.h"
#include "platform/x11/text.h"

namespace platform {

// A password being typed: a fixed buffer, never moved or copied, wiped when
// it is cleared and when it goes.
class Secret {
public:
    Secret() = default;
    ~Secret() { Clear(); }
    Secret(const Secret&) = delete;
    Secret& operator=(const Secret&) = delete;

    std::string_view View() const { return {bytes_, size_}; }
    bool Empty() const { return size_ == 0; }
    // Adds UTF-8 text; false (and nothing added) when it would not fit.
    bool Append(std::string_view text);
    // Removes the last character (all bytes of it).
    void RemoveLast();
    // The number of characters (not bytes).
    std::size_t Characters() const;
    void Clear();

private:
    char bytes_[kMaxPasswordBytes + 1] = {};
    std::size_t size_ = 0;
};

// True when both hold the same bytes; the time taken does not depend on
// where they differ.
bool SameSecret(const Secret& a, const Secret& b);

// Where the change dialog shows the message that the two entries differ
// (exposed for tests): the whole message, the lines it is drawn in with its
// style, the box they must fit in, the dialog's width and the top of its
// buttons, in the dialog's pixels at the screen's DPI.
struct MismatchMessagePlace {
    std::string text;
    std::vector<std::string> lines;
    x11::TextStyle style;
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int dialogWidth = 0;
    int buttonsTop = 0;
};
MismatchMessagePlace MismatchMessageLayout();

// Shows the dialog and serves it as the message box is served (app.h:
// MsgBox) until it is answered. With
// `confirm` it has two fields that must match on OK (else it says so and
// lets the user try again). True on OK with the entries in `first` (and
// `second`); false on Cancel, Escape, a close request, or when the dialog
// cannot be shown.
bool RunPasswordDialog(HWND owner, std::string_view title, bool confirm, Secret& first,
                       Secret& second);

}  // namespace platform
