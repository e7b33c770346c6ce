// The layer's test fixture: a private server and the layer, once per test.
#include "tests/platform/layer_fixture.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/app.h"
#include "platform/x11/message_loop.h"
#include "platform/x11/connection.h"
#include "platform/x11/windows.h"

namespace layertest {

LayerOptions AtXftDpi(int dpi) {
    LayerOptions options;
    options.beforeInitialise = [dpi](testsupport::XServer& server) {
        std::string resources = "Xft.dpi:\t" + std::to_string(dpi) + "\n";
        XChangeProperty(server.Probe(), DefaultRootWindow(server.Probe()), XA_RESOURCE_MANAGER,
                        XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(resources.data()),
                        static_cast<int>(resources.size()));
        XSync(server.Probe(), False);
    };
    return options;
}

namespace {

// Mesa loads its OpenGL driver for the first connection that uses GLX and
// unloads it when the last one closes. A leak of the driver's own would then
// be reported at the end of the run from a module without a name, which the
// leak suppressions cannot match; kept loaded, its frames stay named (and the
// driver loads once per run, not once per test).
void KeepOpenGLDriversLoaded() {
    std::vector<std::string> drivers;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* found) {
            const std::string_view name = info->dlpi_name != nullptr ? info->dlpi_name : "";
            if (name.ends_with("_dri.so") || name.find("libgallium") != std::string_view::npos) {
                static_cast<std::vector<std::string>*>(found)->emplace_back(name);
            }
            return 0;
        },
        &drivers);
    for (const std::string& driver : drivers) {
        // Never closed: that is the point.
        dlopen(driver.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
    }
}

}  // namespace

LayerEnd::~LayerEnd() {
    KeepOpenGLDriversLoaded();
    platform::Terminate();
}

void LayerTest::SetUp() {
    const LayerOptions options = Options();
    server_ = std::make_unique<testsupport::XServer>(1024, 768, options.serverArguments);
    server_->ExportDisplay();
    if (options.beforeInitialise) {
        options.beforeInitialise(*server_);
    }
    static char name[] = "quindral_test";
    char* argv[] = {name, nullptr};
    ASSERT_TRUE(platform::Initialise(1, argv)) << "the layer cannot open the test's display";
    platform::SetEndHandler([](int status) { throw Ended{status}; });
    if (options.windowManager) {
        server_->StartWindowManager();
    }
}

bool RunUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        // Short turns, so that a condition on the server's side (a
        // screenshot) is seen also when no event comes for the layer.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (platform::x11::RunUntil(condition, std::min(left, std::chrono::milliseconds(20)))) {
            return true;
        }
        if (left.count() <= 0 || !platform::x11::AnyFormLoaded()) {
            return false;
        }
    }
}

void RunFor(std::chrono::milliseconds duration) {
    platform::x11::RunFor(duration);
}

void Settle() {
    Display* display = platform::x11::display();
    auto drained = [&] { return XEventsQueued(display, QueuedAlready) == 0; };
    while (true) {
        XSync(display, False);
        if (drained() || !RunUntil(drained)) {
            return;
        }
    }
}

unsigned long StartTitledWindow(std::unique_ptr<testsupport::Process>& process,
                                const std::string& title, bool mapped) {
    process = std::make_unique<testsupport::Process>(std::vector<std::string>{
        QUINDRAL_HELPER_DIR "/titled_window", title, mapped ? "mapped" : "hidden"});
    unsigned long id = 0;
    testsupport::WaitUntil([&] {
        std::string out = process->Stdout();
        if (out.find('\n') == std::string::npos) {
            return false;
        }
        id = std::stoul(out);
        return true;
    });
    if (id == 0) {
        throw std::runtime_error("titled_window did not start: " + process->Stderr());
    }
    return id;
}

}  // namespace layertest
