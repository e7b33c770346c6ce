// The "/P" mode when the X server hands the host's window id on: the host's
// process gone before the program starts or while it starts (its id range
// then goes to the program itself), and a new client that gets the freed ids
// and maps a window under the host's number. The preview ends at the first
// tick after it can know, and "/S" then starts the viewer.
#include <gtest/gtest.h>

// After gtest: Xlib's macros None and Bool would break its names.
#include <X11/Xlib.h>

#include <chrono>
#include <csignal>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/client.h"
#include "tests/support/probe.h"
#include "tests/support/process.h"
#include "tests/support/viewer.h"
#include "tests/support/xserver.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testsupport::Client;
using testsupport::Process;
using testsupport::StartClient;
using testsupport::WaitUntil;
using testsupport::XServer;

constexpr auto kTick = 400ms;
// Beyond the tick: the program's own start, and the way of the news to it,
// on a loaded machine.
constexpr auto kMargin = 1100ms;
#if defined(__SANITIZE_ADDRESS__)
// Under the sanitizers only the order counts: the preview ends.
constexpr bool kTimed = false;
#else
constexpr bool kTimed = true;
#endif

std::unique_ptr<Process> Start(const XServer& server, std::vector<std::string> argv) {
    return std::make_unique<Process>(
        std::move(argv), std::map<std::string, std::string>{{"DISPLAY", server.DisplayName()}});
}

Client StartHost(const XServer& server) {
    return StartClient(server, {QUINDRAL_HELPER_DIR "/preview_host", "160", "120"});
}

// The host's process is killed, and the server has let its windows go.
void KillHost(Display* probe, Client& host) {
    host.process->Signal(SIGKILL);
    ASSERT_TRUE(host.process->WaitExit(10s));
    ASSERT_TRUE(WaitUntil([&] { return !testsupport::GetGeometry(probe, host.window); }))
        << "the host's window outlived its process";
}

// The preview ends (at its first tick after `since` in the plain build),
// quietly; then "/S" starts the viewer.
void ExpectPreviewEndsAndViewerStarts(const XServer& server, Process& preview,
                                      Clock::time_point since) {
    ASSERT_TRUE(preview.WaitExit(20s)) << "the preview outlived its host";
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since);
    if (kTimed) {
        EXPECT_LE(took, kTick + kMargin) << "the preview ended " << took.count() << " ms later";
    }
    EXPECT_EQ(preview.ExitStatus(), 0) << preview.Stderr();
    EXPECT_EQ(preview.Stderr().find("X error"), std::string::npos) << preview.Stderr();

    testsupport::ViewerProcess viewer(server);
    EXPECT_TRUE(viewer.WaitShown(30s).has_value())
        << "\"/S\" started no viewer: " << viewer.Program().Stderr();
    EXPECT_TRUE(viewer.Program().Running()) << viewer.Program().Stderr();
}

// The host goes before "/P" starts (-1) or the given milliseconds after.
class HostGoneAtTheStartTest : public ::testing::TestWithParam<int> {};

TEST_P(HostGoneAtTheStartTest, ThePreviewEndsAtTheFirstTick) {
    const int delayMs = GetParam();
    XServer server;
    Display* probe = server.Probe();
    Client host = StartHost(server);
    ASSERT_NE(host.window, None) << host.process->Stderr();
    const std::vector<std::string> preview = {QUINDRAL_BINARY, "/P", std::to_string(host.window)};

    std::unique_ptr<Process> program;
    if (delayMs < 0) {
        KillHost(probe, host);
        program = Start(server, preview);
    } else {
        program = Start(server, preview);
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        host.process->Signal(SIGKILL);
    }
    const Clock::time_point since = Clock::now();
    ExpectPreviewEndsAndViewerStarts(server, *program, since);
}

INSTANTIATE_TEST_SUITE_P(Delays, HostGoneAtTheStartTest, ::testing::Values(-1, 0, 10, 30),
                         [](const ::testing::TestParamInfo<int>& param) {
                             return param.param < 0 ? std::string("BeforeTheStart")
                                                    : std::to_string(param.param) + "ms";
                         });

// The host's process is killed while the panel is in its window, and the
// next client to connect gets its ids and maps a window under the host's
// number at once.
TEST(HostIdReusedTest, ThePreviewEndsAtTheNextTickAndLeavesTheNewWindowAlone) {
    XServer server;
    Display* probe = server.Probe();
    Client host = StartHost(server);
    ASSERT_NE(host.window, None) << host.process->Stderr();
    auto program = Start(server, {QUINDRAL_BINARY, "/P", std::to_string(host.window)});
    ASSERT_TRUE(WaitUntil([&] { return testsupport::ChildrenOf(probe, host.window).size() == 1; }))
        << "the panel never came into the host's window: " << program->Stderr();

    const Clock::time_point since = Clock::now();
    KillHost(probe, host);
    Client newcomer = StartClient(server, {QUINDRAL_HELPER_DIR "/titled_window", "newcomer"});
    ASSERT_EQ(newcomer.window, host.window) << "the server gave the new client other ids";

    ExpectPreviewEndsAndViewerStarts(server, *program, since);
    EXPECT_TRUE(newcomer.process->Running());
    EXPECT_TRUE(testsupport::ChildrenOf(probe, newcomer.window).empty());
}

}  // namespace
