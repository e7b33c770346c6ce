// The password check, the password setting in the registry, and the
// registry reader.
#include "host/host_services.h"

#include <cstdio>

#include "common/lenient_number.h"
#include "platform/password_provider.h"
#include "platform/registry.h"
#include "viewer/form1.h"

namespace EkranKoruYordam {

namespace {

constexpr std::int32_t kFirstRoot = static_cast<std::int32_t>(0x80000000u);
constexpr std::int32_t kLastRoot = static_cast<std::int32_t>(0x80000006u);
constexpr platform::DWORD kBufferSize = 255;

// A REG_DWORD's four bytes, least significant first, as the text of its
// number: the sum is kept in single precision (24 significant bits) and
// written with at least three digits, zero-padded.
std::string DwordText(const std::string& buffer) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(buffer[i]); };
    std::int32_t low = byte(0) + 256 * byte(1) + 65536 * byte(2);
    float number = static_cast<float>(low + 16777216.0 * byte(3));
    char text[32];
    std::snprintf(text, sizeof text, "%03.0f", static_cast<double>(number));
    return text;
}

}  // namespace

platform::BOOL VerifyPassword() {
    return platform::VerifyScreenSavePwd(TheForm1().hWnd()) != 0 ? -1 : 0;
}

platform::BOOL PasswordRequired() {
    std::string text = RegReadValue(kPasswordRoot, kPasswordSubkey, kPasswordValueName);
    return Val(text) != 0 ? -1 : 0;
}

std::string RegReadValue(const std::int32_t& root, const std::string& subkey,
                         const std::string& valueName) {
    if (root < kFirstRoot || root > kLastRoot) {
        return {};
    }
    platform::HKEY key = 0;
    if (platform::RegOpenKeyExA(root, subkey.c_str(), 0, platform::KEY_READ, &key) !=
        platform::ERROR_SUCCESS) {
        return {};
    }
    std::string buffer(kBufferSize, ' ');
    platform::DWORD size = kBufferSize;
    platform::DWORD type = platform::REG_NONE;
    std::string result;
    if (platform::RegQueryValueExA(key, valueName.c_str(), nullptr, &type,
                                   reinterpret_cast<unsigned char*>(buffer.data()),
                                   &size) == platform::ERROR_SUCCESS) {
        if (type == platform::REG_DWORD) {
            buffer = DwordText(buffer);
        }
        // A value of no bytes has no last byte to drop: it reads as empty.
        if (size > 0) {
            result = buffer.substr(0, size - 1);
        }
    }
    platform::RegCloseKey(key);
    return result;
}

}  // namespace EkranKoruYordam
