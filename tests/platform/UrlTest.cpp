/*
 * Checks which links OpenUrl will pass on and how they reach the system. A table drives the yes/no
 * check and its reason text, a recording opener installed through SetUrlOpener shows what gets
 * past OpenUrl, and the launcher itself is run with PATH pointed at a fixture folder or at a
 * folder that isn't there. The opener and the environment variables belong to the whole process,
 * so a test that changes them clears or restores them before it ends.
 */
#include "platform/url.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace eng {
namespace {

TEST(UrlTest, OnlyWebAndStoreLinksPass) {
  struct Case {
    const char* url;
    bool ok;
  } cases[] = {
      {"https://example.com/privacy", true},
      {"http://example.com", true},
      {"HTTPS://Example.com/a?b=c#d", true},
      {"market://details?id=com.cradle.family", true},
      {"itms-apps://apps.apple.com/app/id123", true},
      {"", false},
      {"example.com", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"https:example.com", false},
      {"https://", false},
      {"https:///path", false},
      {"https://-oProxyCommand=x", false},
      {"https://user@evil.example", false},
      {"-https://example.com", false},
      {"https://example.com/a b", false},
      {"https://example.com/\n", false},
      {"https://example.com/\x7f", false},
      {"https://ex\xC3\xA4mple.com", false},
      {"market://", false},
      {"intent://scan/#Intent;scheme=x;end", false},
  };
  // `why` is new for each row, so a reason left by an earlier refusal can't satisfy the check that
  // this refusal gives one.
  for (const Case& c : cases) {
    std::string why;
    EXPECT_EQ(IsOpenableUrl(c.url, why), c.ok) << "\"" << c.url << "\" " << why;
    if (!c.ok) EXPECT_FALSE(why.empty()) << c.url;
  }
  // The prefix is 20 characters, so the link is kMaxUrlLength + 20 long, and plain letters leave
  // its length as the one thing to object to.
  std::string longUrl = "https://example.com/" + std::string(kMaxUrlLength, 'a');
  std::string why;
  EXPECT_FALSE(IsOpenableUrl(longUrl, why));
}

TEST(UrlTest, RefusedLinksNeverReachTheOpener) {
  std::vector<std::string> opened;
  SetUrlOpener([&](const std::string& url) {
    opened.push_back(url);
    return true;
  });
  EXPECT_TRUE(OpenUrl("https://example.com/help"));
  EXPECT_FALSE(OpenUrl("file:///etc/passwd"));
  EXPECT_FALSE(OpenUrl("https://example.com/$(touch x)\n"));
  // The opener holds a reference to the local `opened`, so it has to go before the vector does.
  SetUrlOpener(nullptr);
  EXPECT_EQ(opened, (std::vector<std::string>{"https://example.com/help"}));
}

TEST(UrlTest, StoreLinksOpenTheStoresWebPageOnTheDesktop) {
  EXPECT_EQ(DesktopAddressFor("market://details?id=com.cradle.family"),
            "https://play.google.com/store/apps/details?id=com.cradle.family");
  EXPECT_EQ(DesktopAddressFor("itms-apps://apps.apple.com/app/id1"), "https://apps.apple.com/app/id1");
  EXPECT_EQ(DesktopAddressFor("https://example.com"), "https://example.com");
}

// The real launcher: a stand-in xdg-open on PATH records its arguments. Shell syntax in the link
// must arrive as one literal argument, never run.
TEST(UrlTest, TheLauncherPassesTheLinkAsOneArgumentWithoutAShell) {
  namespace fs = std::filesystem;
  // The process id keeps test processes that run at the same time out of each other's folder.
  fs::path dir = fs::temp_directory_path() / ("cradle_url_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::path log = dir / "args.txt";
  fs::path marker = dir / "pwned";
  // Copied into a string because setenv may invalidate the pointer getenv returned; the null check
  // covers an unset PATH.
  std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", (std::string(CRADLE_FIXTURES_DIR) + "/ui:" + oldPath).c_str(), 1);
  ::setenv("CRADLE_URL_LOG", log.c_str(), 1);

  // If a shell read this link, the `;` would end the first command and `touch$IFS` would create
  // the marker file, which is looked for at the end.
  std::string url = "https://example.com/a;touch$IFS" + marker.string() + "&b=`id`|$(id)";
  EXPECT_TRUE(OpenUrl(url));
  EXPECT_TRUE(OpenUrl("market://details?id=com.cradle.family"));
  std::string text;
  for (int i = 0; i < 200; ++i) {
    std::ifstream in(log);
    std::stringstream s;
    s << in.rdbuf();
    text = s.str();
    if (std::count(text.begin(), text.end(), '\n') >= 2) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::setenv("PATH", oldPath.c_str(), 1);
  ::unsetenv("CRADLE_URL_LOG");

  std::vector<std::string> lines;
  std::stringstream s(text);
  for (std::string line; std::getline(s, line);) lines.push_back(line);
  std::sort(lines.begin(), lines.end());  // the two launches may finish in either order
  EXPECT_EQ(lines, (std::vector<std::string>{url, "https://play.google.com/store/apps/details?id=com.cradle.family"}));
  EXPECT_FALSE(fs::exists(marker));
  fs::remove_all(dir);
}

TEST(UrlTest, AMissingLauncherIsReportedNotFatal) {
  std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", "/nonexistent-cradle-path", 1);
  bool opened = OpenUrl("https://example.com");
  ::setenv("PATH", oldPath.c_str(), 1);
  EXPECT_FALSE(opened);
}

}  // namespace
}  // namespace eng
