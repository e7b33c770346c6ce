// The screen-saver password provider: the dialogs, the yescrypt hash and the
// per-user file that keeps it.
#include "platform/password_provider.h"

#include "platform/user_folders.h"

#include <crypt.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/private_folder.h"
#include "platform/x11/connection.h"
#include "platform/x11/password_dialog.h"

namespace platform {

namespace {

constexpr std::string_view kScreenSaverKind = "SCRSAVE";
constexpr char kPasswordFileName[] = "screensaver-password";
// New hashes are written to "<this><random part>" beside the kept one.
constexpr std::string_view kTemporaryPrefix = ".screensaver-password.";
// A kept hash is one short line; anything longer is not one.
constexpr std::size_t kMaxHashFile = 1024;

std::string ConfigFolder() {
    return UserBaseFolder("XDG_CONFIG_HOME", ".config");
}

// The folder that holds the kept hash; empty when no home folder is known.
std::string PasswordFolder() {
    std::string folder = ConfigFolder();
    return folder.empty() ? std::string() : folder + "/quindral";
}

// The scratch space of crypt_rn, wiped after each use: it holds a copy of
// the password while the hash is computed.
class CryptScratch {
public:
    CryptScratch() : data_(std::make_unique<crypt_data>()) {}
    ~CryptScratch() { explicit_bzero(data_.get(), sizeof(crypt_data)); }
    CryptScratch(const CryptScratch&) = delete;
    CryptScratch& operator=(const CryptScratch&) = delete;
    crypt_data* get() { return data_.get(); }

private:
    std::unique_ptr<crypt_data> data_;
};

// crypt_rn needs a zero-terminated phrase: a wiped copy of the password.
class Phrase {
public:
    explicit Phrase(std::string_view password) : valid_(password.size() <= kMaxPasswordBytes) {
        if (valid_) {
            std::memcpy(bytes_, password.data(), password.size());
            bytes_[password.size()] = 0;
            valid_ = std::memchr(password.data(), 0, password.size()) == nullptr;
        }
    }
    ~Phrase() { explicit_bzero(bytes_, sizeof bytes_); }
    Phrase(const Phrase&) = delete;
    Phrase& operator=(const Phrase&) = delete;
    bool valid() const { return valid_; }
    const char* c_str() const { return bytes_; }

private:
    char bytes_[kMaxPasswordBytes + 1] = {};
    bool valid_;
};

// The kept hash, or nothing when the file is missing (`missing` set) or
// cannot be read as one line. A hash in a folder that is not private to
// this user is not trusted: someone else may have put it there.
std::string ReadHash(bool& missing) {
    missing = false;
    const std::string folderPath = PasswordFolder();
    if (folderPath.empty()) {
        missing = true;
        return {};
    }
    PrivateFolder folder(folderPath);
    if (!folder.IsOpen()) {
        missing = folder.error() == ENOENT;
        return {};
    }
    int fd = openat(folder.fd(), kPasswordFileName, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        missing = errno == ENOENT;
        return {};
    }
    std::string text;
    struct stat info {};
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        char buffer[kMaxHashFile + 1];
        ssize_t count = read(fd, buffer, sizeof buffer);
        if (count > 0 && static_cast<std::size_t>(count) <= kMaxHashFile) {
            text.assign(buffer, static_cast<std::size_t>(count));
        }
    }
    close(fd);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    // A hash is "$" and then letters, digits and ".", "/", "$" only.
    bool isHash = text.starts_with('$') && std::all_of(text.begin(), text.end(), [](char c) {
                      return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '.' ||
                             c == '/' || c == '$';
                  });
    return isHash ? text : std::string();
}

}  // namespace

// Replaces the kept hash as a whole: a new file of mode 0600 under a name of
// its own in the same private folder, written and synced, then renamed over
// the old one.
bool StorePasswordHash(const std::string& hash) {
    const std::string folderPath = PasswordFolder();
    if (folderPath.empty()) {
        return false;
    }
    const PrivateFolder folder = PrivateFolder::Make(folderPath);
    if (!folder.IsOpen()) {
        return false;
    }
    std::string temporary;
    int fd = folder.CreateUniqueFile(kTemporaryPrefix, 0600, temporary);
    if (fd < 0) {
        return false;
    }
    std::string line = hash + "\n";
    bool written = fchmod(fd, 0600) == 0 &&
                   write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()) &&
                   fsync(fd) == 0;
    written = close(fd) == 0 && written;
    if (!written || renameat(folder.fd(), temporary.c_str(), folder.fd(), kPasswordFileName) != 0) {
        unlinkat(folder.fd(), temporary.c_str(), 0);
        return false;
    }
    folder.Sync();
    return true;
}

std::string PasswordFilePath() {
    std::string folder = PasswordFolder();
    return folder.empty() ? std::string() : folder + "/" + kPasswordFileName;
}

std::string HashPassword(std::string_view password) {
    Phrase phrase(password);
    if (!phrase.valid()) {
        return {};
    }
    char salt[CRYPT_GENSALT_OUTPUT_SIZE];
    if (crypt_gensalt_rn("$y$", 0, nullptr, 0, salt, sizeof salt) == nullptr) {
        return {};
    }
    CryptScratch scratch;
    const char* hash = crypt_rn(phrase.c_str(), salt, scratch.get(), sizeof(crypt_data));
    if (hash == nullptr || hash[0] != '$') {
        return {};
    }
    return hash;
}

bool PasswordMatches(std::string_view password, std::string_view hash) {
    Phrase phrase(password);
    if (!phrase.valid() || hash.empty() || hash[0] != '$') {
        return false;
    }
    std::string setting(hash);
    CryptScratch scratch;
    const char* computed =
        crypt_rn(phrase.c_str(), setting.c_str(), scratch.get(), sizeof(crypt_data));
    if (computed == nullptr || computed[0] != '$') {
        return false;
    }
    // Compared in full whatever the first difference.
    std::size_t length = std::strlen(computed);
    unsigned difference = length == hash.size() ? 0 : 1;
    for (std::size_t i = 0; i < hash.size(); ++i) {
        char c = i < length ? computed[i] : 0;
        difference |= static_cast<unsigned char>(c ^ hash[i]);
    }
    return difference == 0;
}

std::int32_t PwdChangePasswordA(const char* kind, HWND owner, std::uint32_t /*reserved1*/,
                                std::uint32_t /*reserved2*/) {
    if (kind == nullptr || kScreenSaverKind != kind) {
        return PWD_UNKNOWN_KIND;
    }
    if (!x11::IsOpen()) {
        return PWD_FAILED;
    }
    Secret first;
    Secret second;
    if (!RunPasswordDialog(owner, kChangePasswordTitle, true, first, second)) {
        return PWD_CANCELLED;
    }
    std::string hash = HashPassword(first.View());
    if (hash.empty()) {
        return PWD_FAILED;
    }
    return StorePasswordHash(hash) ? PWD_CHANGED : PWD_FAILED;
}

BOOL VerifyScreenSavePwd(HWND window) {
    bool missing = false;
    std::string hash = ReadHash(missing);
    if (missing) {
        return 1;  // no password has been set: nothing to ask for
    }
    if (hash.empty()) {
        return 0;
    }
    Secret typed;
    Secret unused;
    if (!RunPasswordDialog(window, kVerifyPasswordTitle, false, typed, unused)) {
        return 0;
    }
    return PasswordMatches(typed.View(), hash) ? 1 : 0;
}

}  // namespace platform
