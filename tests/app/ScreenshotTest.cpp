// `cradle --screenshot` for real: the program renders offscreen (no display needed) and writes a PNG whose
// pixels show the scene. The program is found through CRADLE_BINARY (a compile definition or the
// environment), else next to the test folder (<build>/tests/app_tests -> <build>/cradle).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#include <stb_image.h>

namespace {

namespace fs = std::filesystem;

std::string CradleBinary() {
#ifdef CRADLE_BINARY
  return CRADLE_BINARY;
#else
  if (const char* env = std::getenv("CRADLE_BINARY")) return env;
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return (self.parent_path().parent_path() / "cradle").string();
#endif
}

struct Picture {
  int width = 0, height = 0;
  std::vector<unsigned char> rgba;
  const unsigned char* At(int x, int yFromTop) const {
    return &rgba[(static_cast<size_t>(yFromTop) * width + x) * 4];
  }
};

bool ReadPng(const std::string& path, Picture& out) {
  int channels = 0;
  unsigned char* data = stbi_load(path.c_str(), &out.width, &out.height, &channels, 4);
  if (!data) return false;
  out.rgba.assign(data, data + static_cast<size_t>(out.width) * out.height * 4);
  stbi_image_free(data);
  return true;
}

class ScreenshotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    binary = CradleBinary();
    if (!fs::exists(binary)) GTEST_SKIP() << "no cradle program at " << binary;
    folder = fs::temp_directory_path() / ("cradle-shot-" + std::to_string(::getpid()) + "-" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder);
    fs::create_directories(folder / "data");
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
  // Runs cradle with `arguments` and the environment prefix `env`; returns the exit status, output in `log`.
  // In sanitizer builds the child's leak check is off: llvmpipe's JIT code and unloaded driver leave
  // allocations it cannot name (our own memory is checked by the in-process tests).
  int Run(const std::string& env, const std::string& arguments, std::string& log) {
    std::string logFile = (folder / "log.txt").string();
    std::string command = env + " ASAN_OPTIONS=detect_leaks=0 '" + binary + "' " + arguments + " --data-dir '" + (folder / "data").string() +
                          "' > '" + logFile + "' 2>&1";
    int status = std::system(command.c_str());
    std::ifstream in(logFile);
    log.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // A scene of our own: a sky, a red box in the middle, a green panel in the lower-left corner.
  std::string WriteScene() {
    fs::path assets = folder / "assets";
    fs::create_directories(assets / "Scenes");
    fs::copy(fs::path(CRADLE_SOURCE_DIR) / "assets" / "Skybox", assets / "Skybox", fs::copy_options::recursive);
    std::ofstream(assets / "Scenes" / "BuildList.json") << R"({"scenes": ["Scenes/Boot", "Scenes/Shot"]})";
    std::ofstream(assets / "Scenes" / "Boot.json") << R"({"objects": []})";
    std::ofstream(assets / "Scenes" / "Shot.json") << R"({"objects": [
      {"name": "Main Camera", "transform": {"position": [0, 0, -5]}, "components": [{"type": "Camera"}]},
      {"name": "Look", "components": [{"type": "SceneLighting", "skybox": "Skybox/Sky1"}]},
      {"name": "Box", "components": [{"type": "MeshRenderer", "mesh": "Box",
                                      "material": {"shader": "Unlit", "_Color": "#ff0000"}}]},
      {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
        {"name": "Panel", "components": [
          {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0], "sizeDelta": [300, 300]},
          {"type": "Image", "color": "#00ff00"}]}]}]})";
    return assets.string();
  }
  // A game scene of our own: the level sequencer, which waits a second before it shows the one level, a
  // red box in front of the camera. `playable` false leaves the level list empty.
  std::string WriteGame(bool playable) {
    fs::path assets = folder / "game-assets";
    fs::create_directories(assets / "Scenes");
    fs::create_directories(assets / "Levels");
    fs::copy(fs::path(CRADLE_SOURCE_DIR) / "assets" / "Skybox", assets / "Skybox", fs::copy_options::recursive);
    std::ofstream(assets / "Scenes" / "BuildList.json") << R"({"scenes": ["Scenes/Boot", "Scenes/Game"]})";
    std::ofstream(assets / "Scenes" / "Boot.json") << R"({"objects": []})";
    std::ofstream(assets / "Scenes" / "Game.json") << R"({"objects": [
      {"name": "Main Camera", "transform": {"position": [0, 0, -5]},
       "components": [{"type": "Camera"}, {"type": "Colourise"}, {"type": "GameLoop"}, {"type": "TouchController"}]},
      {"name": "Look", "components": [{"type": "SceneLighting", "skybox": "Skybox/Sky1"}]}]})";
    if (playable)
      std::ofstream(assets / "Levels" / "00_RedRoom.json") << R"({"name": "RedRoom",
        "components": [{"type": "TapDotLevel", "sortOrder": 0, "taps": 1, "beginDelay": 30}],
        "children": [{"name": "Box", "transform": {"scale": 2},
                      "components": [{"type": "MeshRenderer", "mesh": "Box",
                                      "material": {"shader": "Unlit", "_Color": "#ff0000"}}]}]})";
    return assets.string();
  }
  static bool IsRed(const unsigned char* c) { return c[0] > 230 && c[1] < 20 && c[2] < 20; }
  std::string binary;
  fs::path folder;
};

TEST_F(ScreenshotTest, TheGameRendersOffscreenIntoAPortraitPicture) {
  std::string shot = (folder / "game.png").string(), log;
  ASSERT_EQ(Run("env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER", "--screenshot '" + shot + "'", log), 0) << log;
  Picture p;
  ASSERT_TRUE(ReadPng(shot, p)) << log;
  EXPECT_EQ(p.width, 621);
  EXPECT_EQ(p.height, 1344);
  // Not blank: the picture has more than a handful of colours.
  std::vector<unsigned> seen;
  for (int y = 0; y < p.height && seen.size() < 64; y += 7)
    for (int x = 0; x < p.width && seen.size() < 64; x += 7) {
      const unsigned char* c = p.At(x, y);
      unsigned key = (c[0] << 16) | (c[1] << 8) | c[2];
      if (std::find(seen.begin(), seen.end(), key) == seen.end()) seen.push_back(key);
    }
  EXPECT_GT(seen.size(), 8u) << "the screenshot is nearly one colour";
}

TEST_F(ScreenshotTest, ExpectedColoursSitInExpectedPlacesOnGlAndOnGlEs) {
  std::string assets = WriteScene();
  for (const char* gl : {"core", "es"}) {
    SCOPED_TRACE(gl);
    std::string shot = (folder / (std::string(gl) + ".png")).string(), log;
    ASSERT_EQ(Run(std::string("CRADLE_GL=") + gl, "--assets '" + assets + "' --seconds 0.1 --screenshot '" + shot + "'",
                  log),
              0)
        << log;
    Picture p;
    ASSERT_TRUE(ReadPng(shot, p));
    const unsigned char* middle = p.At(p.width / 2, p.height / 2);
    EXPECT_GT(middle[0], 230);
    EXPECT_LT(middle[1], 20) << "the red box in the middle";
    const unsigned char* sky = p.At(p.width / 2, 3);
    EXPECT_GT(sky[2], sky[0]) << "a blue sky at the top";
    EXPECT_GT(sky[2], 150);
    const unsigned char* panel = p.At(5, p.height - 5);
    EXPECT_GT(panel[1], 240);
    EXPECT_LT(panel[0], 15) << "the green panel in the lower-left corner";
  }
}

TEST_F(ScreenshotTest, WithoutADisplayTheWindowSaysSoAndPointsAtHeadless) {
  std::string log;
  EXPECT_EQ(Run("env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER", "", log), 1);
  EXPECT_NE(log.find("--headless"), std::string::npos) << log;
}

TEST_F(ScreenshotTest, ThePictureWaitsForTheFirstLevelUnlessAMomentIsGiven) {
  std::string assets = WriteGame(true);
  struct Case {
    const char* moment;  // extra arguments
    bool levelShown;     // the red box fills the middle of the picture
  };
  // The sequencer shows its first level after a second and fades in from black for half a second.
  const Case cases[] = {{"", true}, {"--screenshot-at 0.6", false}, {"--seconds 0.6", false}, {"--screenshot-at 2.5", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.moment);
    std::string shot = (folder / "level.png").string(), log;
    fs::remove(shot);
    ASSERT_EQ(Run("", "--assets '" + assets + "' " + c.moment + " --screenshot '" + shot + "'", log), 0) << log;
    Picture p;
    ASSERT_TRUE(ReadPng(shot, p)) << log;
    EXPECT_EQ(IsRed(p.At(p.width / 2, p.height / 2)), c.levelShown);
    const unsigned char* sky = p.At(p.width / 2, 3);
    EXPECT_GT(sky[2], 150) << "the fade from black is over: the sky shows";
  }
}

TEST_F(ScreenshotTest, ALevelThatNeverShowsTimesOutWithAMessageAndStillSavesThePicture) {
  std::string assets = WriteGame(false);
  std::string shot = (folder / "empty.png").string(), log;
  EXPECT_EQ(Run("", "--assets '" + assets + "' --screenshot '" + shot + "'", log), 1);
  EXPECT_NE(log.find("no level was shown within 30 s"), std::string::npos) << log;
  EXPECT_NE(log.find("--screenshot-at"), std::string::npos) << "the message says how to pick a moment instead";
  Picture p;
  EXPECT_TRUE(ReadPng(shot, p)) << "the screen as it was helps to find out why";
}

TEST_F(ScreenshotTest, AutoplayTakesThePictureAtTheMomentAndPlaysOn) {
  std::string shot = (folder / "played.png").string(), log;
  Run("", "--autoplay --screenshot-at 3 --screenshot '" + shot + "'", log);
  size_t wrote = log.find("cradle: wrote ");
  ASSERT_NE(wrote, std::string::npos) << log;
  EXPECT_NE(log.find("\nlevel ", wrote), std::string::npos) << "levels are still played after the picture:\n" << log;
  Picture p;
  ASSERT_TRUE(ReadPng(shot, p));
  EXPECT_EQ(p.height, 1344);

  // A moment after the story's end is no picture, and the run says so instead of passing.
  std::string late = (folder / "late.png").string();
  EXPECT_EQ(Run("", "--autoplay --screenshot-at 100000 --screenshot '" + late + "'", log), 1);
  EXPECT_NE(log.find("the story ended before the screenshot's moment"), std::string::npos) << log;
  EXPECT_FALSE(fs::exists(late));
}

TEST_F(ScreenshotTest, BadMomentsAreRefusedBeforeAnythingRuns) {
  const struct {
    const char* arguments;
    const char* message;
  } cases[] = {{"--screenshot-at soon --screenshot x.png", "--screenshot-at needs a number of seconds, got \"soon\""},
               {"--screenshot-at -1 --screenshot x.png", "--screenshot-at needs a number of seconds"},
               {"--screenshot-at 2", "--screenshot-at needs --screenshot FILE"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    std::string log;
    EXPECT_EQ(Run("", c.arguments, log), 2);
    EXPECT_NE(log.find(c.message), std::string::npos) << log;
  }
}

}  // namespace
