// Helper programs started as other clients of a test's server.
#include "tests/support/client.h"

#include <map>
#include <sstream>

#include "tests/support/xserver.h"

namespace testsupport {

Client StartClient(const XServer& server, std::vector<std::string> argv) {
    Client client;
    client.process = std::make_unique<Process>(
        std::move(argv), std::map<std::string, std::string>{{"DISPLAY", server.DisplayName()}});
    WaitUntil([&] { return client.process->Stdout().find('\n') != std::string::npos; });
    std::istringstream(client.process->Stdout()) >> client.window;
    return client;
}

}  // namespace testsupport
