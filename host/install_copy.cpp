// The install copy into the per-user system folder.
#include "host/install_copy.h"

#include <cstdint>
#include <stdexcept>
#include <string>

#include "platform/app.h"
#include "platform/system_folder.h"

void ekran_koruyucu_yap() {
    constexpr std::uint32_t kFolderBufferSize = 145;
    std::string buffer(kFolderBufferSize, '\0');
    std::uint32_t length = platform::GetSystemDirectoryA(buffer.data(), kFolderBufferSize);
    // A length of 0, or one that reaches the buffer's size, throws, so 144 characters is the
    // longest folder path kept.
    if (length == 0 || length >= kFolderBufferSize) {
        throw std::runtime_error("The system folder cannot be found.");
    }
    // Only the first `length` characters hold the path; the rest of the buffer is still
    // zero-filled.
    const std::string folder = buffer.substr(0, length);
    const std::string source = platform::App::Path() + "/" + platform::App::EXEName();
    const std::string target = folder + "/" + platform::App::EXEName() + ".scr";
    platform::FileCopy(source, target);
}
