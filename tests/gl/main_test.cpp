// The start-up procedure in the test's own process: the twips-per-pixel
// factors that it stores for the preview panel, in every mode, also in the
// modes that start nothing. The test's screen is at 96 DPI, 15 twips per
// pixel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/ekran_koru_yordam.h"
#include "host/frm_ayarlar.h"
#include "platform/app.h"
#include "tests/gl/viewer_fixture.h"
#include "viewer/form1.h"

namespace {

class MainTest : public layertest::ViewerTest {
protected:
    // Runs the start-up procedure with `arguments` as the command line.
    static void Main(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "quindral");
        std::vector<char*> argv;
        for (std::string& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        ASSERT_TRUE(platform::Initialise(static_cast<int>(arguments.size()), argv.data()));
        EkranKoruYordam::Main();
    }
};

TEST_F(MainTest, StoresTheTwipsPerPixelFactorsInEveryMode) {
    // Modes that start nothing, the settings window, then "/S" and the empty
    // command line, which the settings window's caption keeps from starting.
    const std::vector<std::vector<std::string>> commandLines = {
        {"/x"}, {"-s"}, {"/"}, {"/C", "1234"}, {"/S"}, {},
    };
    for (const auto& commandLine : commandLines) {
        const std::string shown = commandLine.empty() ? "(empty)" : commandLine.front();
        EkranKoruYordam::TwipsFactorX = 0;
        EkranKoruYordam::TwipsFactorY = 0;
        Main(commandLine);
        EXPECT_EQ(EkranKoruYordam::TwipsFactorX, 15) << shown;
        EXPECT_EQ(EkranKoruYordam::TwipsFactorY, 15) << shown;
    }
    EXPECT_TRUE(TheFrmAyarlar().Loaded());
    EXPECT_FALSE(TheForm1().Loaded()) << "a viewer started";
}

}  // namespace
