// libFuzzer target for the registry file reader: any bytes as a REGEDIT4
// file. Besides the sanitizers' checks, every key read must lie under one of
// the seven roots, every string must end in its zero, and every number must
// be four bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/registry.h"

namespace {

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

bool UnderARoot(std::string_view path) {
    for (std::string_view root :
         {"hkey_classes_root", "hkey_current_user", "hkey_local_machine", "hkey_users",
          "hkey_performance_data", "hkey_current_config", "hkey_dyn_data"}) {
        if (path.size() < root.size()) {
            continue;
        }
        bool same = true;
        for (std::size_t i = 0; i < root.size(); ++i) {
            char c = path[i];
            if (c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c - 'A' + 'a');
            }
            same = same && c == root[i];
        }
        if (same && (path.size() == root.size() || path[root.size()] == '\\')) {
            return true;
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const platform::RegistryKey& key : platform::ParseRegistryFile(text)) {
        Check(UnderARoot(key.path));
        for (const auto& [name, value] : key.values) {
            Check(name.size() <= size);
            if (value.type == platform::REG_SZ) {
                Check(!value.data.empty() && value.data.back() == 0);
                Check(value.data.size() <= size);
            } else {
                Check(value.type == platform::REG_DWORD && value.data.size() == 4);
            }
        }
    }
    return 0;
}
