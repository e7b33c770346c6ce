// The registry over a per-user REGEDIT4 text file.
#include "platform/registry.h"

#include "platform/user_folders.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/x11/layer.h"

namespace platform {

namespace {

// A larger file is not a settings file: it is taken as unreadable.
constexpr std::size_t kMaxFileSize = 4 * 1024 * 1024;

// The order follows the roots' values: RootIndex maps HKEY_CLASSES_ROOT + k to entry k.
constexpr std::array<std::string_view, 7> kRootNames = {
    "HKEY_CLASSES_ROOT",     "HKEY_CURRENT_USER",   "HKEY_LOCAL_MACHINE", "HKEY_USERS",
    "HKEY_PERFORMANCE_DATA", "HKEY_CURRENT_CONFIG", "HKEY_DYN_DATA"};

x11::Layer::Registry& Registry() {
    return x11::layer().registry;
}

char Lower(char c) {
    // Only ASCII letters change, so names match without regard to ASCII case and no other.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string Lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        c = Lower(c);
    }
    return out;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view Trimmed(std::string_view text) {
    // Carriage returns are trimmed along with blanks, so a file with CRLF line endings parses the
    // same as one with LF.
    while (!text.empty() && (IsBlank(text.front()) || text.front() == '\r')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (IsBlank(text.back()) || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

std::optional<int> RootIndex(HKEY root) {
    // The subtraction is done in 64 bits so it cannot overflow at the lowest 32-bit value.
    // HKEY_LOCAL_MACHINE gives 2, while any handle at or above 0 gives far more than 6.
    auto offset = static_cast<std::int64_t>(root) - static_cast<std::int64_t>(HKEY_CLASSES_ROOT);
    if (offset < 0 || offset >= static_cast<std::int64_t>(kRootNames.size())) {
        return std::nullopt;
    }
    return static_cast<int>(offset);
}

// A key path of the file starts with one of the roots' names.
bool HasRootName(std::string_view path) {
    std::string lowered = Lowered(path);
    for (std::string_view name : kRootNames) {
        std::string root = Lowered(name);
        if (lowered.starts_with(root) &&
            (lowered.size() == root.size() || lowered[root.size()] == '\\')) {
            return true;
        }
    }
    return false;
}

// A quoted text at the start of `text` (which begins with '"'), with the
// escapes \" and \\; the rest after the closing quote goes to `rest`.
std::optional<std::string> QuotedText(std::string_view text, std::string_view& rest) {
    std::string out;
    for (std::size_t i = 1; i < text.size(); ++i) {
        char c = text[i];
        if (c == '"') {
            // rest begins just after the closing quote; each caller checks what follows it.
            rest = text.substr(i + 1);
            return out;
        }
        if (c == '\\') {
            if (i + 1 >= text.size() || (text[i + 1] != '"' && text[i + 1] != '\\')) {
                return std::nullopt;
            }
            c = text[++i];
        }
        out += c;
    }
    return std::nullopt;  // no closing quote
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    c = Lower(c);
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// The data after '=': "text" or dword:XXXXXXXX (one to eight hex digits).
std::optional<RegistryValue> ValueData(std::string_view text) {
    RegistryValue value;
    if (text.starts_with('"')) {
        std::string_view rest;
        std::optional<std::string> string = QuotedText(text, rest);
        // Anything other than blanks after the closing quote rejects the value.
        if (!string || !Trimmed(rest).empty()) {
            return std::nullopt;
        }
        value.type = REG_SZ;
        value.data.assign(string->begin(), string->end());
        // A string is stored with its closing zero, so "1" becomes the two bytes '1' and 0.
        value.data.push_back(0);
        return value;
    }
    constexpr std::string_view kDword = "dword:";
    // The prefix matches without regard to case, so "DWORD:" is read too.
    if (Lowered(text.substr(0, kDword.size())) != kDword) {
        return std::nullopt;
    }
    std::string_view digits = Trimmed(text.substr(kDword.size()));
    // With at most eight digits, the number always fits in 32 bits.
    if (digits.empty() || digits.size() > 8) {
        return std::nullopt;
    }
    std::uint32_t number = 0;
    for (char c : digits) {
        int digit = HexDigit(c);
        if (digit < 0) {
            return std::nullopt;
        }
        number = number << 4 | static_cast<std::uint32_t>(digit);
    }
    value.type = REG_DWORD;
    for (int i = 0; i < 4; ++i) {
        // Stored low byte first: dword:00000384 gives 0x384 and the bytes 0x84, 0x03, 0x00, 0x00.
        value.data.push_back(static_cast<unsigned char>(number >> (8 * i)));
    }
    return value;
}

// The whole file, or nothing when it is missing, not a plain file, too
// large or unreadable.
std::string ReadRegistryFile() {
    const std::string path = RegistryFilePath();
    if (path.empty()) {
        return {};
    }
    // O_NONBLOCK keeps the open of a FIFO at this path from waiting for a writer; fstat then
    // rejects anything that is not a plain file.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return {};
    }
    std::string text;
    struct stat info {};
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
        static_cast<std::size_t>(info.st_size) <= kMaxFileSize) {
        char buffer[65536];
        // The size is checked again while reading, so a file that grew past the limit after fstat
        // is dropped whole rather than cut short.
        while (text.size() <= kMaxFileSize) {
            ssize_t count = read(fd, buffer, sizeof buffer);
            if (count <= 0) {
                if (count < 0) {
                    // A read error throws away what was read, and the registry is then empty.
                    text.clear();
                }
                break;
            }
            text.append(buffer, static_cast<std::size_t>(count));
        }
        if (text.size() > kMaxFileSize) {
            text.clear();
        }
    }
    close(fd);
    return text;
}

}  // namespace

std::vector<RegistryKey> ParseRegistryFile(std::string_view text) {
    std::vector<RegistryKey> keys;
    // These three leading bytes are skipped so that the header check sees the first line's own
    // text.
    if (text.starts_with("\xEF\xBB\xBF")) {
        text.remove_prefix(3);
    }
    bool header = false;
    bool inKey = false;  // the lines that follow belong to keys.back()
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = Trimmed(text.substr(0, end));
        // Without a newline, the rest of the text is the last line.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty() || line.starts_with(';')) {
            continue;
        }
        if (!header) {
            if (line != "REGEDIT4") {
                // The first line that is neither blank nor a comment must be the header; otherwise
                // the whole file gives no keys.
                return {};
            }
            header = true;
            continue;
        }
        if (line.starts_with('[')) {
            // This is cleared even for a bracket line that is then skipped, so values after a bad
            // or deleting line never join the key before it.
            inKey = false;
            if (!line.ends_with(']') || line.size() < 2) {
                continue;
            }
            std::string_view path = line.substr(1, line.size() - 2);
            if (!HasRootName(path)) {
                continue;  // also a deletion, "[-HKEY_...]"
            }
            // A path may appear more than once. Each appearance becomes its own entry, and
            // RegOpenKeyExA merges them in file order.
            keys.push_back({std::string(path), {}});
            inKey = true;
            continue;
        }
        if (!inKey) {
            continue;
        }
        std::string name;
        std::string_view rest;
        if (line.starts_with('@')) {
            // '@' stands for the default value, which is kept under the empty name.
            rest = line.substr(1);
        } else if (line.starts_with('"')) {
            std::optional<std::string> quoted = QuotedText(line, rest);
            if (!quoted) {
                continue;
            }
            name = std::move(*quoted);
        } else {
            continue;
        }
        rest = Trimmed(rest);
        if (!rest.starts_with('=')) {
            continue;
        }
        std::optional<RegistryValue> value = ValueData(Trimmed(rest.substr(1)));
        if (value) {
            // A later value with the same name, in any case, replaces an earlier one in this key.
            keys.back().values[Lowered(name)] = std::move(*value);
        }
    }
    return keys;
}

std::string RegistryFilePath() {
    const std::string folder = UserBaseFolder("XDG_CONFIG_HOME", ".config");
    return folder.empty() ? std::string() : folder + "/quindral/registry.reg";
}

int RegistryCallCount() {
    return Registry().calls;
}

std::int32_t RegOpenKeyExA(HKEY root, const char* subkey, DWORD /*options*/, REGSAM /*access*/,
                           HKEY* result) {
    // The count goes up before any check, so failed calls are counted too.
    ++Registry().calls;
    if (result == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    *result = 0;
    std::optional<int> index = RootIndex(root);
    if (!index) {
        return ERROR_INVALID_HANDLE;
    }
    std::string wanted = Lowered(kRootNames[static_cast<std::size_t>(*index)]);
    if (subkey != nullptr && subkey[0] != '\0') {
        wanted += '\\';
        wanted += Lowered(subkey);
    }
    // A null or empty subkey names the root, which opens even when there is no file.
    bool found = subkey == nullptr || subkey[0] == '\0';  // a root always exists
    std::map<std::string, RegistryValue> values;
    // The file is read and parsed again at every open, and the new key keeps the values it held at
    // this moment.
    for (RegistryKey& key : ParseRegistryFile(ReadRegistryFile())) {
        std::string path = Lowered(key.path);
        if (path == wanted) {
            found = true;
            for (auto& [name, value] : key.values) {
                values[name] = std::move(value);
            }
        } else if (path.starts_with(wanted + '\\')) {
            found = true;  // the key exists as the parent of one in the file
        }
    }
    if (!found) {
        return ERROR_FILE_NOT_FOUND;
    }
    HKEY handle = Registry().nextHandle++;
    // Handles start again at 1 rather than reach 0 or the negative range of the roots, which
    // RegCloseKey tells apart through RootIndex.
    if (Registry().nextHandle <= 0) {
        Registry().nextHandle = 1;
    }
    Registry().openKeys[handle] = std::move(values);
    *result = handle;
    return ERROR_SUCCESS;
}

std::int32_t RegQueryValueExA(HKEY key, const char* name, DWORD* /*reserved*/, DWORD* type,
                              unsigned char* data, DWORD* size) {
    ++Registry().calls;
    auto open = Registry().openKeys.find(key);
    if (open == Registry().openKeys.end()) {
        return ERROR_INVALID_HANDLE;
    }
    // Data without a size has no room to check against. A null data pointer with a size set only
    // asks for the value's size.
    if (data != nullptr && size == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    // A null name means the default value, which is stored under the empty name.
    auto value = open->second.find(Lowered(name != nullptr ? name : ""));
    if (value == open->second.end()) {
        return ERROR_FILE_NOT_FOUND;
    }
    const std::vector<unsigned char>& bytes = value->second.data;
    if (type != nullptr) {
        *type = value->second.type;
    }
    // For example, "1" needs 2 bytes: with *size at 1, this returns ERROR_MORE_DATA, sets *size to
    // 2 and leaves data alone.
    if (data != nullptr && bytes.size() > *size) {
        *size = static_cast<DWORD>(bytes.size());
        return ERROR_MORE_DATA;
    }
    if (data != nullptr && !bytes.empty()) {
        std::memcpy(data, bytes.data(), bytes.size());
    }
    if (size != nullptr) {
        *size = static_cast<DWORD>(bytes.size());
    }
    return ERROR_SUCCESS;
}

std::int32_t RegCloseKey(HKEY key) {
    ++Registry().calls;
    // Roots are never entered in openKeys, so they close without an erase.
    if (RootIndex(key)) {
        return ERROR_SUCCESS;
    }
    // erase returns 1 only for an open handle, so a second close of the same key fails.
    return Registry().openKeys.erase(key) == 1 ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

}  // namespace platform
