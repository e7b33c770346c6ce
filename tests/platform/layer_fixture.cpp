// The layer's test fixture: a private server and the layer, once per process.
#include "tests/platform/layer_fixture.h"

#include <X11/Xatom.h>

#include <memory>
#include <stdexcept>
#include <thread>

#include "platform/app.h"
#include "platform/message_loop.h"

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

testsupport::XServer& StartLayer(const LayerOptions& options) {
    static std::unique_ptr<testsupport::XServer> server;
    if (!server) {
        server = std::make_unique<testsupport::XServer>(1024, 768, options.serverArguments);
        server->ExportDisplay();
        if (options.beforeInitialise) {
            options.beforeInitialise(*server);
        }
        static char name[] = "quindral_test";
        char* argv[] = {name, nullptr};
        if (!platform::Initialise(1, argv)) {
            throw std::runtime_error("the layer cannot open the test's display");
        }
        platform::SetEndHandler([](int status) { throw Ended{status}; });
    }
    if (options.windowManager) {
        server->StartWindowManager();
    }
    return *server;
}

bool RunUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    return platform::x11::RunUntil(condition, timeout);
}

void RunFor(std::chrono::milliseconds duration) {
    platform::x11::RunFor(duration);
}

void Xdotool(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {"/usr/bin/xdotool"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    testsupport::Process process(argv);
    if (!process.WaitExit(std::chrono::seconds(10))) {
        throw std::runtime_error("xdotool did not finish");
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
