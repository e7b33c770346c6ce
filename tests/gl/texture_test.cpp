// The panorama texture on real Mesa under Xvfb, in the test's own process:
// what the viewer's set-up uploads, which notice it shows, and what becomes
// of the temporary folder in its states before the load (fresh, left over,
// shared with other files, planted link, foreign, impossible to make).
// Google Test first: X11's macros (None, Bool, Status) clash with its names.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "assets/embedded.h"
#include "platform/picture.h"
#include "renderer/panorama_texture.h"
#include "tests/gl/viewer_fixture.h"
#include "tests/support/process.h"
#include "viewer/form1.h"

namespace {

namespace fs = std::filesystem;
using layertest::RunUntil;

void WriteFile(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every path below `root`, relative to it; links are listed, not followed.
std::set<std::string> Tree(const fs::path& root, const fs::path& below = {}) {
    std::set<std::string> paths;
    for (const fs::directory_entry& entry : fs::directory_iterator(root / below)) {
        const fs::path relative = below / entry.path().filename();
        paths.insert(relative.string());
        if (fs::is_directory(entry.symlink_status())) {
            paths.merge(Tree(root, relative));
        }
    }
    return paths;
}

struct TextureSize {
    GLint width = -1;
    GLint height = -1;
    bool operator==(const TextureSize&) const = default;
};

std::ostream& operator<<(std::ostream& out, const TextureSize& size) {
    return out << size.width << " x " << size.height;
}

TextureSize BoundTextureSize() {
    TextureSize size;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &size.width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &size.height);
    return size;
}

struct FolderCase {
    const char* name;
    // Prepares the test's folder `root` before the viewer loads.
    std::function<void(const fs::path& root)> prepare;
    // Whether the panorama reaches the texture.
    bool loads;
    // What stays in `root` afterwards.
    std::set<std::string> after;
    // Further checks of `root` afterwards.
    std::function<void(const fs::path& root)> check;
};

std::ostream& operator<<(std::ostream& out, const FolderCase& c) {
    return out << c.name;
}

const std::vector<FolderCase>& FolderCases() {
    static const std::vector<FolderCase> cases = {
        {"Fresh", [](const fs::path&) {}, true, {}, nullptr},
        {"LeftOverFileAndFolder",
         [](const fs::path& root) {
             fs::create_directory(root / "tessiro");
             fs::permissions(root / "tessiro", fs::perms::owner_all);
             WriteFile(root / "tessiro" / "panorama.bmp", "an earlier run's file");
         },
         true,
         {},
         nullptr},
        {"FolderWithOtherFiles",
         [](const fs::path& root) {
             fs::create_directory(root / "tessiro");
             fs::permissions(root / "tessiro", fs::perms::owner_all);
             WriteFile(root / "tessiro" / "other.txt", "keep");
         },
         true,
         {"tessiro", "tessiro/other.txt"},
         [](const fs::path& root) { EXPECT_EQ(ReadFile(root / "tessiro" / "other.txt"), "keep"); }},
        // A link planted at the folder's path: nothing is written, read or
        // deleted through it.
        {"PlantedSymbolicLink",
         [](const fs::path& root) {
             fs::create_directory(root / "victim");
             WriteFile(root / "victim" / "panorama.bmp", "not ours");
             fs::create_directory_symlink(root / "victim", root / "tessiro");
         },
         false,
         {"tessiro", "victim", "victim/panorama.bmp"},
         [](const fs::path& root) {
             EXPECT_TRUE(fs::is_symlink(root / "tessiro"));
             EXPECT_EQ(ReadFile(root / "victim" / "panorama.bmp"), "not ours");
         }},
        // A folder of another user that holds a file: it stays, and nothing
        // is written into it.
        {"ForeignFolder",
         [](const fs::path& root) {
             fs::create_directory(root / "tessiro");
             WriteFile(root / "tessiro" / "theirs.txt", "theirs");
             ASSERT_EQ(chown((root / "tessiro").c_str(), 54321, 54321), 0);
             fs::permissions(root / "tessiro", fs::perms::all);
         },
         false,
         {"tessiro", "tessiro/theirs.txt"},
         nullptr},
        // The folder cannot be made: its parent is a plain file.
        {"FolderCannotBeMade",
         [](const fs::path& root) {
             WriteFile(root / "plain", "a file, not a folder");
             setenv("XDG_RUNTIME_DIR", (root / "plain").c_str(), 1);
             setenv("XDG_CACHE_HOME", (root / "plain" / "cache").c_str(), 1);
         },
         false,
         {"plain"},
         [](const fs::path& root) {
             EXPECT_EQ(ReadFile(root / "plain"), "a file, not a folder");
             EXPECT_EQ(renderer::TextureTempFile::Locate().folder,
                       (root / "plain" / "cache" / "tessiro").string());
         }},
    };
    return cases;
}

class TextureFolderTest : public layertest::ViewerTest,
                          public ::testing::WithParamInterface<FolderCase> {
protected:
    void SetUp() override {
        ViewerTest::SetUp();
        setenv("XDG_RUNTIME_DIR", root_.Path().c_str(), 1);
        unsetenv("XDG_CACHE_HOME");
    }

    testsupport::TempDir root_;
};

TEST_P(TextureFolderTest, LoadShowsTheMediumNoticeAndLeavesNoTemporaryFile) {
    const FolderCase& c = GetParam();
    const fs::path root = root_.Path();
    c.prepare(root);
    if (::testing::Test::HasFatalFailure()) {
        return;
    }

    Form1 form;
    form.Show();
    // The Load shows the notice, and its timer hides it 5 s later: seen
    // before the loop runs, however slow the machine.
    const bool mediumNotice = form.Foto_Orta_Mesaj.Visible();
    const bool lowNotice = form.Foto_Dusuk_Mesaj.Visible();
    ASSERT_TRUE(RunUntil([&] { return form.Picture1.ScaleWidth() == 1024; }));
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    ASSERT_NE(largest, 1024) << "this server would take the small panorama";

    // The texture named in the view state is bound, with linear filters.
    ASSERT_EQ(form.viewState.textureNames.size(), 1u);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_NE(bound, 0);
    EXPECT_EQ(static_cast<std::uint32_t>(bound), form.viewState.textureNames[0]);
    GLint filter = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &filter);
    EXPECT_EQ(filter, GL_LINEAR);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
    EXPECT_EQ(filter, GL_LINEAR);
    EXPECT_EQ(BoundTextureSize(), c.loads ? (TextureSize{2048, 2048}) : (TextureSize{0, 0}));

    // The notice of the large panorama, whatever became of the file.
    EXPECT_TRUE(mediumNotice);
    EXPECT_FALSE(lowNotice);

    EXPECT_EQ(Tree(root), c.after);
    if (c.check) {
        c.check(root);
    }

    // The load reports success on every path, also when called again.
    EXPECT_TRUE(form.sphereRenderer.LoadGLTextures());
    EXPECT_EQ(Tree(root), c.after);
}

INSTANTIATE_TEST_SUITE_P(FolderStates, TextureFolderTest, ::testing::ValuesIn(FolderCases()),
                         [](const ::testing::TestParamInfo<FolderCase>& param) {
                             return std::string(param.param.name);
                         });

// The texture holds the panorama's pixels as they are, its row 0 being the
// picture's bottom row, so that the panorama stands upright on the sphere.
TEST_F(TextureFolderTest, TextureHoldsThePanoramaBottomRowFirst) {
    Form1 form;
    form.Show();
    ASSERT_TRUE(RunUntil([&] { return form.Picture1.ScaleWidth() == 1024; }));
    ASSERT_EQ(BoundTextureSize(), (TextureSize{2048, 2048}));
    std::vector<std::uint8_t> texels(2048 * 2048 * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, texels.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);

    platform::Picture panorama(assets::PanoramaLarge());
    const std::vector<std::uint8_t>& rgb = panorama.Rgb();
    ASSERT_EQ(rgb.size(), texels.size());
    constexpr std::size_t kRow = 2048 * 3;
    int rowsDiffering = 0;
    for (std::size_t row = 0; row < 2048; ++row) {
        const std::uint8_t* texelRow = texels.data() + row * kRow;
        const std::uint8_t* pictureRow = rgb.data() + (2047 - row) * kRow;
        if (!std::equal(texelRow, texelRow + kRow, pictureRow)) {
            ++rowsDiffering;
        }
    }
    EXPECT_EQ(rowsDiffering, 0);
}

}  // namespace
