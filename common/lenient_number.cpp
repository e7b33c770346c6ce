#include "common/lenient_number.h"

#include <locale.h>

#include <cstdlib>
#include <string>

namespace {

// Walks the text, stepping over blanks, tabs and line feeds wherever they
// stand, so that the reader below sees only the characters that count.
class Cursor {
public:
    explicit Cursor(std::string_view text) : text_(text) { Skip(); }

    bool AtEnd() const { return position_ >= text_.size(); }
    char Peek() const { return AtEnd() ? '\0' : text_[position_]; }
    void Next() {
        ++position_;
        Skip();
    }

private:
    void Skip() {
        while (!AtEnd() &&
               (text_[position_] == ' ' || text_[position_] == '\t' || text_[position_] == '\n')) {
            ++position_;
        }
    }

    std::string_view text_;
    std::size_t position_ = 0;
};

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

int HexDigit(char c) {
    if (IsDigit(c)) {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// &H or &O digits; the cursor stands after the ampersand.
double ReadRadix(Cursor& cursor) {
    int radix = 0;
    if (cursor.Peek() == 'H' || cursor.Peek() == 'h') {
        radix = 16;
    } else if (cursor.Peek() == 'O' || cursor.Peek() == 'o') {
        radix = 8;
    } else {
        return 0.0;
    }
    cursor.Next();
    double value = 0.0;
    while (true) {
        int digit = HexDigit(cursor.Peek());
        if (digit < 0 || digit >= radix) {
            return value;
        }
        value = value * radix + digit;
        cursor.Next();
    }
}

// Sign, digits, point, digits, exponent: gathered without the blanks into a
// text that strtod reads with correct rounding, in time linear in its length.
double ReadDecimal(Cursor& cursor) {
    std::string number;
    if (cursor.Peek() == '+' || cursor.Peek() == '-') {
        number += cursor.Peek();
        cursor.Next();
    }
    bool anyDigit = false;
    while (IsDigit(cursor.Peek())) {
        number += cursor.Peek();
        anyDigit = true;
        cursor.Next();
    }
    if (cursor.Peek() == '.') {
        number += '.';
        cursor.Next();
        while (IsDigit(cursor.Peek())) {
            number += cursor.Peek();
            anyDigit = true;
            cursor.Next();
        }
    }
    if (!anyDigit) {
        return 0.0;
    }
    char mark = cursor.Peek();
    if (mark == 'E' || mark == 'e' || mark == 'D' || mark == 'd') {
        // The exponent counts only when digits follow its letter and sign;
        // otherwise the number ends before the letter. Cursor is a plain
        // value, so a copy looks ahead.
        Cursor ahead = cursor;
        ahead.Next();
        std::string exponent = "e";
        if (ahead.Peek() == '+' || ahead.Peek() == '-') {
            exponent += ahead.Peek();
            ahead.Next();
        }
        if (IsDigit(ahead.Peek())) {
            while (IsDigit(ahead.Peek())) {
                exponent += ahead.Peek();
                ahead.Next();
            }
            number += exponent;
        }
    }
    // The point is a point whatever the user's locale; out of range gives an
    // infinity or zero, which is the value wanted.
    static const locale_t kPlainLocale = newlocale(LC_ALL_MASK, "C", nullptr);
    return strtod_l(number.c_str(), nullptr, kPlainLocale);
}

}  // namespace

double Val(std::string_view text) {
    Cursor cursor(text);
    if (cursor.Peek() == '&') {
        cursor.Next();
        return ReadRadix(cursor);
    }
    return ReadDecimal(cursor);
}
