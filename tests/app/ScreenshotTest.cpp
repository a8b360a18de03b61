// `cradle --screenshot` for real: the program renders offscreen (no display needed) and writes a PNG whose
// pixels show the scene.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#include <stb_image.h>

#include "app/Screenshot.h"
#include "platform/engine/World.h"
#include "support/CradleProgram.h"

namespace {

namespace fs = std::filesystem;

using eng::test::CradleBinary;

// Pixels lie row by row from the top, four bytes each, without padding. At checks no bounds, so
// callers keep x and y inside the picture. In a picture 621 wide, At(5, 2) points at byte (2 * 621
// + 5) * 4 = 4988.
struct Picture {
  int width = 0, height = 0;
  std::vector<unsigned char> rgba;
  const unsigned char* At(int x, int yFromTop) const {
    return &rgba[(static_cast<size_t>(yFromTop) * width + x) * 4];
  }
};

bool ReadPng(const std::string& path, Picture& out) {
  int channels = 0;
  // The final 4 makes the decoder deliver RGBA whatever the file holds, which the stride in At
  // relies on; `channels` only receives the file's own count.
  unsigned char* data = stbi_load(path.c_str(), &out.width, &out.height, &channels, 4);
  if (!data) return false;
  // The pixels are copied into the vector so that the decoder's buffer can be released here and no
  // caller has to own it.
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
    return Shell(env + " ASAN_OPTIONS=detect_leaks=0 '" + binary + "' " + arguments + " --data-dir '" +
                     (folder / "data").string() + "'",
                 log);
  }
  // Runs a shell command line; returns its exit status, its output (both streams) in `log`.
  int Shell(const std::string& commandLine, std::string& log) {
    return eng::test::RunCommandLine(commandLine, (folder / "log.txt").string(), log);
  }
  // The shipped skies, and the SDK settings without which the program has no game to run.
  static void CopySkyAndSettings(const fs::path& assets) {
    const fs::path shipped = fs::path(CRADLE_SOURCE_DIR) / "assets";
    fs::copy(shipped / "Skybox", assets / "Skybox", fs::copy_options::recursive);
    fs::create_directories(assets / "Tidepool");
    fs::copy(shipped / "Tidepool" / "TidepoolSettings.json", assets / "Tidepool" / "TidepoolSettings.json");
  }
  // A scene of our own: a sky, a red box in the middle, a green panel in the lower-left corner.
  std::string WriteScene() {
    fs::path assets = folder / "assets";
    fs::create_directories(assets / "Scenes");
    CopySkyAndSettings(assets);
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
  // red box in front of the camera. `playable` false leaves the level list empty. `rooms` adds more
  // levels after it: {name, colour, usable}.
  struct Room {
    const char* name;
    const char* colour;
    bool usable;
  };
  std::string WriteGame(bool playable, std::initializer_list<Room> rooms = {}) {
    fs::path assets = folder / "game-assets";
    fs::create_directories(assets / "Scenes");
    fs::create_directories(assets / "Levels");
    CopySkyAndSettings(assets);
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
    int order = 10;
    for (const Room& room : rooms) {
      std::ofstream(assets / "Levels" / (std::to_string(order) + "_" + room.name + ".json"))
          << R"({"name": ")" << room.name << R"(", "components": [{"type": "TapDotLevel", "sortOrder": )" << order
          << R"(, "isUsable": )" << (room.usable ? "true" : "false") << R"(, "taps": 1, "beginDelay": 30}],
          "children": [{"name": "Box", "transform": {"scale": 2},
                        "components": [{"type": "MeshRenderer", "mesh": "Box",
                                        "material": {"shader": "Unlit", "_Color": ")"
          << room.colour << R"("}}]}]})";
      order += 10;
    }
    return assets.string();
  }
  // The middle pixel's strongest channel: 'r', 'g', 'b' (or '?' when none clearly leads).
  static char MiddleColour(const Picture& p) {
    const unsigned char* c = p.At(p.width / 2, p.height / 2);
    if (c[0] > 200 && c[1] < 40 && c[2] < 40) return 'r';
    if (c[1] > 200 && c[0] < 40 && c[2] < 40) return 'g';
    if (c[2] > 200 && c[0] < 40 && c[1] < 40) return 'b';
    return '?';
  }
  static bool IsRed(const unsigned char* c) { return c[0] > 230 && c[1] < 20 && c[2] < 20; }
  std::string binary;
  fs::path folder;
};

TEST_F(ScreenshotTest, TheGameRendersOffscreenIntoAPortraitPicture) {
  std::string shot = (folder / "game.png").string(), log;
  // Unsetting the display variables proves that the picture needs no window system even when the
  // test runs on a desktop. No --assets is given, so the program uses its own content.
  ASSERT_EQ(Run("env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER", "--screenshot '" + shot + "'", log), 0) << log;
  Picture p;
  ASSERT_TRUE(ReadPng(shot, p)) << log;
  EXPECT_EQ(p.width, 621);
  EXPECT_EQ(p.height, 1344);
  // Not blank: the picture has more than a handful of colours.
  std::vector<unsigned> seen;
  // Every seventh pixel in both directions is enough: 89 columns by 192 rows at the expected size.
  // The search stops at 64 distinct colours, which keeps the linear lookup in `seen` short.
  for (int y = 0; y < p.height && seen.size() < 64; y += 7)
    for (int x = 0; x < p.width && seen.size() < 64; x += 7) {
      const unsigned char* c = p.At(x, y);
      // Packs red, green and blue into one number and leaves alpha out, so pixels that differ only
      // in alpha count as one colour.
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
    // The moment is given explicitly because this scene has no level for the program to wait for.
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
    // At counts rows from the top, so height - 5 is near the bottom edge; in a 1344-pixel picture
    // that is row 1339.
    const unsigned char* panel = p.At(5, p.height - 5);
    EXPECT_GT(panel[1], 240);
    EXPECT_LT(panel[0], 15) << "the green panel in the lower-left corner";
  }
}

TEST_F(ScreenshotTest, WithoutADisplayTheWindowSaysSoAndPointsAtHeadless) {
  std::string log;
  // Exit status 1 means the program started and could not go on; refused arguments give 2 in the
  // tests below.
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
    // The cases share one file name, so a picture left by the previous case could otherwise be
    // read as this one's.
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
  // With the level list empty and no moment given, the wait for a first level can only end by its
  // time limit. The run must then report failure and still write the file.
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
  // The search for a level line starts at this position, so only levels reported after the picture
  // was written count. A level finished earlier does not satisfy the check.
  size_t wrote = log.find("cradle: wrote ");
  ASSERT_NE(wrote, std::string::npos) << log;
  EXPECT_NE(log.find("\nlevel ", wrote), std::string::npos) << "levels are still played after the picture:\n" << log;
  Picture p;
  ASSERT_TRUE(ReadPng(shot, p));
  EXPECT_EQ(p.height, 1344);

  // A moment after the story's end is no picture, and the run says so instead of passing. The whole story
  // plays undrawn on the way, so this stays quick as the story grows.
  std::string late = (folder / "late.png").string();
  // Run replaces `log`, so the message can only come from this second run. The file must be absent
  // too, since a picture of some other moment would mislead.
  EXPECT_EQ(Run("", "--autoplay --screenshot-at 100000 --screenshot '" + late + "'", log), 1);
  EXPECT_NE(log.find("the story ended before the screenshot's moment"), std::string::npos) << log;
  EXPECT_FALSE(fs::exists(late));
}

TEST_F(ScreenshotTest, ANamedStartTemplateIsTheLevelThePictureShows) {
  std::string assets = WriteGame(true, {{"GreenRoom", "#00ff00", true}, {"BlueRoom", "#0000ff", true}});
  const struct {
    const char* arguments;
    char middle;
  } cases[] = {{"", 'r'}, {"--template GreenRoom", 'g'}, {"--template BlueRoom", 'b'}, {"--template RedRoom", 'r'}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    // A fresh data folder each time: the saved progress of one run would pick the next one's level.
    fs::remove_all(folder / "data");
    // SetUp's data folder has just been removed, so the program also has to cope with a --data-dir
    // that does not exist yet.
    std::string shot = (folder / "named.png").string(), log;
    fs::remove(shot);
    ASSERT_EQ(Run("", "--assets '" + assets + "' " + c.arguments + " --screenshot '" + shot + "'", log), 0) << log;
    Picture p;
    ASSERT_TRUE(ReadPng(shot, p)) << log;
    EXPECT_EQ(MiddleColour(p), c.middle);
  }
}

TEST_F(ScreenshotTest, TheNamedStartIsSavedLikeTheDebugMenusJumpAndTheNextPlainStartContinuesThere) {
  std::string assets = WriteGame(true, {{"GreenRoom", "#00ff00", true}, {"BlueRoom", "#0000ff", true}});
  std::string shot = (folder / "saved.png").string(), log;
  ASSERT_EQ(Run("", "--assets '" + assets + "' --template BlueRoom --screenshot '" + shot + "'", log), 0) << log;
  // Both runs share the data folder on purpose, as the second must find what the first saved. Only
  // the picture is removed, so the blue read below has to come from the second run; a start
  // without saved progress would show red.
  fs::remove(shot);
  ASSERT_EQ(Run("", "--assets '" + assets + "' --screenshot '" + shot + "'", log), 0) << log;
  Picture p;
  ASSERT_TRUE(ReadPng(shot, p)) << log;
  EXPECT_EQ(MiddleColour(p), 'b') << "the plain start resumes at the template jumped to";
}

TEST_F(ScreenshotTest, AStartTemplateThatCannotBeShownIsRefusedWithTheKnownNames) {
  std::string assets = WriteGame(true, {{"GreenRoom", "#00ff00", true}, {"GreyRoom", "#808080", false}});
  // Names match exactly, including case, and GreyRoom is missing from the known names because it
  // is not usable. The last case relies on Run appending --data-dir, so these arguments must stay
  // at the end of the command line.
  const struct {
    const char* arguments;
    const char* message;
  } cases[] = {
      {"--template Nope", "cradle: no level template named \"Nope\"; known templates: RedRoom, GreenRoom\n"},
      {"--template greenroom", "no level template named \"greenroom\"; known templates: RedRoom, GreenRoom"},
      {"--template GreyRoom",
       "the level template \"GreyRoom\" is switched off (isUsable false); known templates: RedRoom, GreenRoom"},
      {"--template ''", "--template needs a level template's name, got \"\""},
      {"--template", "--template needs a level template's name, got \"--data-dir\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    std::string shot = (folder / "refused.png").string(), log;
    // The screenshot option comes before the case's arguments for that reason. Status 2 marks a
    // refused command line, as opposed to a run that failed.
    EXPECT_EQ(Run("", "--assets '" + assets + "' --screenshot '" + shot + "' " + c.arguments, log), 2);
    EXPECT_NE(log.find(c.message), std::string::npos) << log;
    EXPECT_FALSE(fs::exists(shot)) << "nothing ran";
    EXPECT_FALSE(fs::exists(folder / "data" / "prefs.sqlite")) << "the data folder is left alone";
  }
  std::string log;
  EXPECT_EQ(Run("", "--assets '" + assets + "' --list-templates", log), 0);
  // Compared as a whole, not searched, so the listing must print nothing but usable names, one per
  // line. Other tests here split this output at its newlines.
  EXPECT_EQ(log, "RedRoom\nGreenRoom\n") << "the names --template takes, in play order";
}

TEST_F(ScreenshotTest, AutoplayFromANamedTemplatePlaysOnFromThereToTheEnd) {
  // The shipped story: whatever its levels are, a start at the second plays the second, the third, ...
  std::string listing;
  ASSERT_EQ(Run("", "--list-templates", listing), 0);
  std::vector<std::string> names;
  // Cuts the listing at each newline. "RedRoom\nGreenRoom\n" gives the characters 0 to 6, then 8
  // to 16, and stops at 18 where no newline follows; text after the last newline would be dropped.
  for (size_t at = 0, end; (end = listing.find('\n', at)) != std::string::npos; at = end + 1)
    names.push_back(listing.substr(at, end - at));
  ASSERT_GE(names.size(), 2u) << listing;

  std::string log;
  // The name goes into the shell command unquoted and is read back from the log as one word, so
  // template names must not contain spaces.
  int status = Run("", "--autoplay --template " + names[1], log);
  std::vector<std::string> played;
  for (size_t at = log.find("level "); at != std::string::npos; at = log.find("\nlevel ", at + 1)) {
    // A later match begins at the newline before "level ", so the line starts one further on.
    // Skipping those six characters and the next word leads to the name: in a line such as "level
    // 2 GreenRoom won", the space after "2" is at 7, the name starts at 8 and ends before the
    // space at 17.
    size_t start = log[at] == '\n' ? at + 1 : at;
    size_t nameAt = log.find(' ', start + 6) + 1;
    played.push_back(log.substr(nameAt, log.find(' ', nameAt) - nameAt));
  }
  ASSERT_FALSE(played.empty()) << log;
  EXPECT_EQ(played.front(), names[1]) << log;
  std::vector<std::string> rest(names.begin() + 1, names.end());
  // Must come before std::equal, which reads as many elements of `rest` as `played` has and would
  // run past the end if there were more.
  ASSERT_LE(played.size(), rest.size()) << "nothing before the start, no second round:\n" << log;
  EXPECT_TRUE(std::equal(played.begin(), played.end(), rest.begin())) << log;
  // A run that ends with an error may have stopped early, so for it the levels played only need to
  // be the beginning of the expected list. Status 0 requires the full list.
  if (status == 0) {
    EXPECT_EQ(played, rest) << "a clean run plays every template from the start on";
  }
}

TEST_F(ScreenshotTest, AutoplayTakesTheResultPictureOfTheNamedLevel) {
  // The shipped story's first template: the picture comes once its end is on screen, before the next level.
  std::string listing, log;
  ASSERT_EQ(Run("", "--list-templates", listing), 0);
  std::string first = listing.substr(0, listing.find('\n'));
  std::string shot = (folder / "result.png").string();
  EXPECT_EQ(Run("", "--autoplay --template " + first + " --screenshot '" + shot + "' --screenshot-at result", log), 0)
      << log;
  Picture result;
  ASSERT_TRUE(ReadPng(shot, result)) << log;
  // The first line that begins with "level " after a newline must come later in the log than the
  // message about the picture.
  EXPECT_LT(log.find("cradle: wrote "), log.find("\nlevel ")) << "the picture comes while the first level ends:\n" << log;

  // Not the level's opening: a result screen (or a cutscene's last moment) covers a good part of it.
  std::string startShot = (folder / "start.png").string();
  // The data folder still holds the autoplay run's progress, so the template is named again to get
  // the same level's opening.
  ASSERT_EQ(Run("", "--template " + first + " --screenshot '" + startShot + "'", log), 0) << log;
  Picture start;
  ASSERT_TRUE(ReadPng(startShot, start)) << log;
  // The loop below uses one index for both pictures, so their sizes have to agree first.
  ASSERT_EQ(start.rgba.size(), result.rgba.size());
  size_t differing = 0, pixels = start.rgba.size() / 4;
  for (size_t i = 0; i < pixels; ++i) {
    // Adds up the differences of red, green and blue and leaves alpha out. A pixel counts from a
    // sum of 31: a change of 10 in each channel gives 30 and is ignored, 11 in each gives 33 and
    // counts.
    int diff = 0;
    for (int k = 0; k < 3; ++k) diff += std::abs(int(start.rgba[i * 4 + k]) - int(result.rgba[i * 4 + k]));
    if (diff > 30) ++differing;
  }
  // At 621 by 1344 there are 834624 pixels, so more than 83462 of them have to differ.
  EXPECT_GT(differing, pixels / 10) << "the result picture looks like the level's first frame";
}

TEST_F(ScreenshotTest, ALostLevelsResultPictureIsTheFailureScreen) {
  // The shipped screens over two levels that are lost when nobody taps in time (tests/acceptance).
  const fs::path losable = fs::path(CRADLE_SOURCE_DIR) / "tests" / "acceptance" / "fixtures" / "losable";
  const fs::path assets = folder / "losable-assets";
  fs::copy(fs::path(CRADLE_SOURCE_DIR) / "assets", assets, fs::copy_options::recursive);
  fs::remove_all(assets / "Levels");
  fs::copy(losable / "Levels", assets / "Levels");
  std::string shot = (folder / "lost.png").string(), log;
  EXPECT_EQ(Run("", "--autoplay --assets '" + assets.string() + "' --playthrough '" + (losable / "playthrough").string() +
                        "' --screenshot '" + shot + "' --screenshot-at result",
                log),
            0)
      << log;
  Picture p;
  ASSERT_TRUE(ReadPng(shot, p)) << log;
  // The failure card's heart and its skip button cover a good patch each, wherever the card puts them;
  // the success card's stars are nowhere.
  auto patch = [&p](int r, int g, int b) {
    int count = 0;
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x) {
        const unsigned char* c = p.At(x, y);
        if (std::abs(c[0] - r) < 16 && std::abs(c[1] - g) < 16 && std::abs(c[2] - b) < 16) ++count;
      }
    return count;
  };
  EXPECT_GT(patch(0xB3, 0x9D, 0xE6), 2000) << "the failure card's heart";
  EXPECT_GT(patch(0x7C, 0xC6, 0xFE), 5000) << "the skip button";
  EXPECT_LT(patch(0xFF, 0xD1, 0x66), 200) << "the success card's stars";
}

TEST_F(ScreenshotTest, TheLevelPicturesScriptMakesAStartAndAResultPictureOfTheNamedTemplate) {
  // One template keeps the test short; without names the script walks the whole --list-templates list.
  std::string listing;
  ASSERT_EQ(Run("", "--list-templates", listing), 0);
  const std::string name = listing.substr(0, listing.find('\n'));
  ASSERT_FALSE(name.empty()) << listing;
  const std::string script = std::string(CRADLE_SOURCE_DIR) + "/scripts/level-shots.sh";
  const fs::path out = folder / "shots";
  std::string log;
  // Uses Shell instead of Run because the script starts the program itself and takes only a folder
  // and names. The program's path reaches it through the CRADLE variable, and the leak-check
  // setting has to be repeated here.
  EXPECT_EQ(Shell("ASAN_OPTIONS=detect_leaks=0 CRADLE='" + binary + "' '" + script + "' '" + out.string() + "' '" +
                      name + "'",
                  log),
            0)
      << log;
  for (const char* moment : {"start", "result"}) {
    Picture p;
    // The script's file names are part of what is tested: the template's name, a dash and the
    // moment, such as RedRoom-start.png.
    EXPECT_TRUE(ReadPng((out / (name + "-" + moment + ".png")).string(), p)) << name << " " << moment << "\n" << log;
  }
  EXPECT_EQ(Shell("'" + script + "'", log), 2) << "no folder given";
  EXPECT_NE(log.find("usage:"), std::string::npos) << log;
}

TEST_F(ScreenshotTest, BadMomentsAreRefusedBeforeAnythingRuns) {
  const struct {
    const char* arguments;
    const char* message;
  } cases[] = {{"--screenshot-at soon --screenshot x.png", "--screenshot-at needs a number of seconds, got \"soon\""},
               {"--screenshot-at -1 --screenshot x.png", "--screenshot-at needs a number of seconds"},
               {"--screenshot-at 2", "--screenshot-at needs --screenshot FILE"},
               {"--screenshot-at result --screenshot x.png", "--screenshot-at result needs --autoplay and --screenshot FILE"},
               {"--autoplay --screenshot-at result", "--screenshot-at result needs --autoplay and --screenshot FILE"},
               {"--render-scale 0.1", "--render-scale needs a number from 0.25 to 1, got \"0.1\""},
               {"--render-scale 1.5", "--render-scale needs a number from 0.25 to 1"},
               {"--render-scale half", "--render-scale needs a number from 0.25 to 1, got \"half\""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    std::string log;
    EXPECT_EQ(Run("", c.arguments, log), 2);
    EXPECT_NE(log.find(c.message), std::string::npos) << log;
  }
}

// Which frames an autoplay with a picture draws: only those that may become the picture.
TEST(ScreenshotMomentTest, OnlyFramesThatMayBecomeThePictureAreDrawn) {
  struct Case {
    const char* what;
    double at;     // --screenshot-at seconds (< 0: not given)
    bool result;   // --screenshot-at result
    double now;    // game clock of the frame being made
    bool drawn;
  };
  const Case cases[] = {
      {"long before a fixed moment", 100000, false, 3.0, false},
      {"just before a fixed moment", 3, false, 2.0, false},
      {"the frame of the moment (half a frame of slack)", 3, false, 3 - 0.4 / 60, true},
      {"result screen awaited, no level shown yet", -1, true, 1.0, false},
      {"the first level's wait about to time out", -1, false, app::ScreenshotMoment::kLevelTimeout, true},
  };
  for (const Case& c : cases) {
    app::Options options;
    options.screenshotPath = "unused.png";
    options.autoplay = true;
    options.screenshotAt = c.at;
    options.screenshotAtResult = c.result;
    app::ScreenshotMoment moment(options);
    eng::World world;
    world.time().unscaledTime = c.now;
    EXPECT_EQ(moment.NeedsDrawing(world), c.drawn) << c.what;
  }
  // Once the picture is taken nothing more is drawn.
  app::Options options;
  options.screenshotPath = "unused.png";
  options.screenshotAt = 3;
  app::ScreenshotMoment moment(options);
  eng::World world;
  world.time().unscaledTime = 3;
  ASSERT_EQ(moment.AfterFrame(world), app::ScreenshotMoment::Verdict::Take);
  world.time().unscaledTime = 3 + 1 / 60.0;
  EXPECT_FALSE(moment.NeedsDrawing(world));
}

TEST_F(ScreenshotTest, AScaledThreeDViewKeepsThePictureAndTheInterfaceSharp) {
  std::string assets = WriteScene();
  for (const char* gl : {"core", "es"}) {
    SCOPED_TRACE(gl);
    Picture full, half;
    for (auto [scale, picture] : {std::pair{"1", &full}, std::pair{"0.5", &half}}) {
      std::string shot = (folder / (std::string(gl) + scale + ".png")).string(), log;
      ASSERT_EQ(Run(std::string("CRADLE_GL=") + gl,
                    "--assets '" + assets + "' --seconds 0.1 --render-scale " + scale + " --screenshot '" + shot + "'", log),
                0)
          << log;
      ASSERT_TRUE(ReadPng(shot, *picture));
    }
    ASSERT_EQ(half.width, full.width);
    ASSERT_EQ(half.height, full.height);
    EXPECT_TRUE(IsRed(half.At(half.width / 2, half.height / 2))) << "the red box still fills the middle";
    // The 3-D view is stretched over the whole picture, not drawn into a corner of it.
    long difference = 0;
    for (size_t i = 0; i < full.rgba.size(); ++i) difference += std::abs(full.rgba[i] - half.rgba[i]);
    EXPECT_LT(static_cast<double>(difference) / static_cast<double>(full.rgba.size()), 4.0);
    // The panel (150 pixels square here) is drawn afterwards at full resolution: its last column is
    // as pure a green as at full scale, and the next one is the sky it was at full scale.
    for (int x : {149, 150}) {
      SCOPED_TRACE(x);
      const unsigned char *a = full.At(x, full.height - 5), *b = half.At(x, half.height - 5);
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(a[c], b[c], x == 149 ? 0 : 12);
    }
    EXPECT_GT(half.At(149, half.height - 5)[1], 240);
    EXPECT_LT(half.At(149, half.height - 5)[0], 15);
  }
}

TEST_F(ScreenshotTest, TheFrameLogRecordsEveryFrameTheStartUpMomentsAndASummary) {
  std::string assets = WriteGame(true), logFile = (folder / "fps.txt").string(), log;
  // The window on SDL's offscreen driver: no display needed; --seconds ends it on the real clock.
  ASSERT_EQ(Run("env -u DISPLAY SDL_VIDEODRIVER=offscreen",
                "--assets '" + assets + "' --seconds 2 --fps-log '" + logFile + "'", log),
            0)
      << log;
  std::ifstream in(logFile);
  ASSERT_TRUE(in) << log;
  std::map<std::string, double> moments;
  long frames = 0, lastIndex = 0;
  std::map<std::string, double> memory;
  std::string line, summary;
  while (std::getline(in, line)) {
    char name[64] = {};
    double value = 0, work = 0, interval = 0, cpu = 0;
    long index = 0;
    if (std::sscanf(line.c_str(), "start %63s %lf", name, &value) == 2) {
      moments[name] = value;
    } else if (std::sscanf(line.c_str(), "frame %ld %lf %lf %lf", &index, &work, &interval, &cpu) == 4) {
      ++frames;
      EXPECT_EQ(index, lastIndex + 1) << "frames are numbered in order: " << line;
      lastIndex = index;
      EXPECT_GT(work, 0) << line;
      EXPECT_GE(interval, work) << "a frame's interval holds its work: " << line;
      EXPECT_GE(cpu, 0) << line;
    } else if (line.rfind("summary ", 0) == 0) {
      summary = line;
    } else if (std::sscanf(line.c_str(), "memory %63s %lf", name, &value) == 2) {
      memory[name] = value;
    } else {
      EXPECT_EQ(line[0], '#') << "unknown line: " << line;
    }
  }
  // Two seconds at 60 fps, whatever the machine: the loop waits for the frame's time.
  EXPECT_GT(frames, 20);
  EXPECT_LT(frames, 130);
  ASSERT_EQ(moments.count("first_frame_ms"), 1u);
  ASSERT_EQ(moments.count("level_shown_ms"), 1u) << "the level appears after the sequencer's one-second pause";
  ASSERT_EQ(moments.count("level_picture_ms"), 1u);
  EXPECT_GT(moments["clock_ms"], 0);
  EXPECT_GT(moments["level_shown_ms"], moments["first_frame_ms"]) << "after the sequencer's one-second pause";
  EXPECT_GE(moments["level_picture_ms"], moments["level_shown_ms"]);
  double median = 0, p95 = 0;
  long steady = 0;
  ASSERT_EQ(std::sscanf(summary.c_str(), "summary frames %ld median_ms %lf p95_ms %lf", &steady, &median, &p95), 3) << summary;
  EXPECT_GT(steady, 0);
  EXPECT_LT(steady, frames) << "only the frames after the level's picture settled";
  EXPECT_GT(median, 0);
  EXPECT_GE(p95, median);
  ASSERT_EQ(memory.count("peak_mb"), 1u);
  EXPECT_GT(memory["peak_mb"], 10);
  // At the end the resident memory splits into the game's own pages and mapped library code.
  EXPECT_GT(memory["private_mb"], 1);
  EXPECT_GT(memory["mapped_files_mb"], 1);
  EXPECT_LE(memory["private_mb"] + memory["mapped_files_mb"], memory["peak_mb"] + 1);
}

}  // namespace
