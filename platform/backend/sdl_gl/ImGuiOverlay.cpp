/*
 * Draws placeholder ads, the consent and saved-game dialogs, the mediation debugger and the debug
 * console over the game with Dear ImGui, and decides which pointer input the game still gets. Open
 * attaches ImGui to the current GL window and installs FilterEvent; Close undoes both. FilterEvent
 * runs as SDL queues events, feeds ImGui and records the finger. Draw merges that finger into the
 * mouse, reads the ad state and sets capturing_, which FilterEvent goes by until the next Draw.
 * The panels read the ad or console state anew each frame and hand presses back through calls such
 * as UserClick.
 */
#include "platform/backend/sdl_gl/ImGuiOverlay.h"

#include <SDL2/SDL.h>
#include <imgui.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "platform/ad_mediation.h"
#include "platform/backend/sim/SimMediation.h"
#include "platform/debug_console.h"
#include "platform/engine/Application.h"
#include "platform/engine/Log.h"

namespace eng {
namespace {

constexpr const char* kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// Shared by the ad windows and dialogs: no title bar, no moving, and no taking focus when they
// appear.
constexpr ImGuiWindowFlags kPanel = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                    ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                                    ImGuiWindowFlags_NoNav;

ImU32 Rgba(float r, float g, float b, float a = 1) { return ImGui::ColorConvertFloat4ToU32(ImVec4(r, g, b, a)); }

// Lists what FilterEvent may withhold from the game. Keys are not in it, so they still reach the
// game while a panel is open.
bool IsPointerEvent(const SDL_Event& e) {
  switch (e.type) {
    case SDL_MOUSEMOTION: case SDL_MOUSEBUTTONDOWN: case SDL_MOUSEBUTTONUP: case SDL_MOUSEWHEEL:
    case SDL_FINGERDOWN: case SDL_FINGERUP: case SDL_FINGERMOTION:
      return true;
    default:
      return false;
  }
}

// A friendly made-up advertiser for each network, so the placeholder ads look like ads.
const char* Advertiser(const std::string& network) {
  static const char* names[] = {"Sunny Sprout baby food", "Cozy Crib Co.", "Puddle Jumpers rain boots",
                                "Bubbles & Co. bath toys"};
  // Unsigned arithmetic wraps without harm, and the same name gives the same advertiser on each
  // frame, so the ad does not flicker. "mrec" leaves remainder 3 and picks the bath toys.
  size_t h = 0;
  for (char c : network) h = h * 31 + static_cast<unsigned char>(c);
  return names[h % 4];
}

}  // namespace

// The GL context must still be current here, because Close frees the GL objects of the ImGui
// backend.
ImGuiOverlay::~ImGuiOverlay() { Close(); }

// Needs the window's GL context to be current on the calling thread. On failure open_ stays false,
// so Draw and Close do nothing; a second call after success returns true at once.
bool ImGuiOverlay::Open(bool gles) {
  if (open_) return true;
  SDL_Window* window = SDL_GL_GetCurrentWindow();
  SDL_GLContext context = SDL_GL_GetCurrentContext();
  if (!window || !context) {
    ENG_LOG_WARN("ImGuiOverlay: no current GL window; ads and the debug console are not drawn");
    return false;
  }
  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;  // nothing written next to the game
  int w = 0, h = 0;
  SDL_GetWindowSize(window, &w, &h);
  // Sizes are designed for a window 900 high: 1800 gives a scale of 2, and smaller windows stay at
  // 1.
  scale_ = std::max(1.0f, static_cast<float>(h) / 900.0f);
  // Either the font is rasterised at the scaled size or the built-in font is enlarged, so the
  // scale is applied once and not twice.
  if (!io.Fonts->AddFontFromFileTTF(kFontPath, 17.0f * scale_)) io.FontGlobalScale = scale_;
  ImGui::StyleColorsLight();
  // The roundings must be set before ScaleAllSizes, which multiplies the values present at that
  // moment.
  ImGuiStyle& style = ImGui::GetStyle();
  style.WindowRounding = 10;
  style.FrameRounding = 8;
  style.ScaleAllSizes(scale_);
  if (!ImGui_ImplSDL2_InitForOpenGL(window, context) || !ImGui_ImplOpenGL3_Init(gles ? "#version 300 es" : "#version 330")) {
    ENG_LOG_WARN("ImGuiOverlay: Dear ImGui could not start on this window");
    ImGui::DestroyContext();
    return false;
  }
  // Installed last because FilterEvent calls into the ImGui backend. SDL holds one filter and
  // keeps the raw pointer, so this object must stay at its address until Close.
  SDL_SetEventFilter(&ImGuiOverlay::FilterEvent, this);
  open_ = true;
  return true;
}

// Works in reverse of Open: the filter goes first so that no event reaches ImGui during shutdown,
// then the two backends, then the context they depend on. open_ makes a repeated call harmless.
void ImGuiOverlay::Close() {
  if (!open_) return;
  SDL_SetEventFilter(nullptr, nullptr);
  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplSDL2_Shutdown();
  ImGui::DestroyContext();
  open_ = false;
}

// Runs as SDL queues each event: the overlay sees it first and keeps what it is using.
int ImGuiOverlay::FilterEvent(void* self, SDL_Event* event) {
  // Returning 0 drops the event before it enters SDL's queue; returning 1 lets the game poll it.
  auto* overlay = static_cast<ImGuiOverlay*>(self);
  // Handled ahead of ImGui, so F1 works even while a text field has the keyboard. Key repeats are
  // ignored, or holding the key would toggle the console again and again.
  if (event->type == SDL_KEYDOWN && event->key.keysym.sym == SDLK_F1 && !event->key.repeat) {
    DebugConsole::Toggle();
    return 0;
  }
  // ImGui has to be fed here, since an event dropped below never reaches a polling loop.
  ImGui_ImplSDL2_ProcessEvent(event);
  // SDL gives finger positions as fractions of the window: 0.5 in a window 400 wide becomes 200.
  // The position is kept after the finger lifts because Draw still needs it.
  if (event->type == SDL_FINGERDOWN || event->type == SDL_FINGERMOTION || event->type == SDL_FINGERUP) {
    const ImVec2 size = ImGui::GetIO().DisplaySize;
    overlay->fingerX_ = event->tfinger.x * size.x;
    overlay->fingerY_ = event->tfinger.y * size.y;
    if (event->type == SDL_FINGERDOWN) overlay->fingerDown_ = true;
    if (event->type == SDL_FINGERUP) overlay->fingerDown_ = false;
  }
  // Both flags date from the last Draw, so a panel that opens now starts holding input back one
  // frame later. WantCaptureMouse covers panels that take only part of the screen, such as the
  // banner.
  if (IsPointerEvent(*event) && (overlay->capturing_ || ImGui::GetIO().WantCaptureMouse)) return 0;
  return 1;
}

// Draws into the framebuffer that is bound, so the game's picture must already be there and the
// buffers not yet swapped.
void ImGuiOverlay::Draw() {
  if (!open_) return;
  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplSDL2_NewFrame();
  ImGuiIO& io = ImGui::GetIO();
  // The SDL backend has just overwritten the mouse, so the finger must go in after it and before
  // ImGui::NewFrame reads the state. When there is no valid mouse position, the last finger
  // position stays in use after lifting, because an ImGui button fires on release while the
  // pointer is over it.
  if (fingerDown_ || io.MousePos.x < 0) {
    io.MousePos = ImVec2(fingerX_, fingerY_);
    // Combined with the existing state so that a real mouse press is not lost.
    io.MouseDown[0] = io.MouseDown[0] || fingerDown_;
  }
  ImGui::NewFrame();
  const AdScreenState state = AdMediation().ScreenState();
  // The consent dialog belongs to the simulated mediation; with another implementation the cast
  // gives null and consentOpen stays false, which is what makes the later *sim valid.
  auto* sim = dynamic_cast<SimMediation*>(&AdMediation());
  const bool consentOpen = sim && sim->ConsentDialogOpen();
  // Anything listed here takes the whole screen's pointer input from the game. The banner and
  // medium rectangle are left out so that the game stays playable around them.
  capturing_ = state.fullscreenShowing || state.debuggerOpen || consentOpen || DebugConsole::IsOpen() ||
               !notice_.empty();
  DrawBanner();
  DrawMRec();
  DrawFullscreenAd();
  if (consentOpen) DrawConsentDialog(*sim);
  DrawDebugger();
  DrawConsole();
  DrawNotice();
  ImGui::Render();
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

// Covers the screen with one window while a full-screen ad shows. The elapsed time comes from the
// mediation; this method keeps no timer and only reports the click or close.
void ImGuiOverlay::DrawFullscreenAd() {
  const AdScreenState s = AdMediation().ScreenState();
  if (!s.fullscreenShowing) return;
  const ImVec2 size = ImGui::GetIO().DisplaySize;
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(size);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(0.12f, 0.1f, 0.22f, 1));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::Begin("##fullscreen-ad", nullptr, kPanel);
  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->AddRectFilledMultiColor(ImVec2(0, 0), size, Rgba(0.98f, 0.62f, 0.55f), Rgba(0.99f, 0.8f, 0.45f),
                                Rgba(0.55f, 0.78f, 0.98f), Rgba(0.72f, 0.6f, 0.95f));
  // The advertiser's card.
  const ImVec2 cardMin(size.x * 0.1f, size.y * 0.22f), cardMax(size.x * 0.9f, size.y * 0.68f);
  draw->AddRectFilled(cardMin, cardMax, Rgba(1, 1, 1, 0.92f), 24 * scale_);
  const ImVec2 center((cardMin.x + cardMax.x) / 2, cardMin.y + (cardMax.y - cardMin.y) * 0.38f);
  const float r = (cardMax.x - cardMin.x) * 0.2f;
  draw->AddCircleFilled(center, r, Rgba(1.0f, 0.82f, 0.3f), 48);
  draw->AddCircleFilled(ImVec2(center.x - r * 0.35f, center.y - r * 0.15f), r * 0.1f, Rgba(0.25f, 0.2f, 0.3f), 16);
  draw->AddCircleFilled(ImVec2(center.x + r * 0.35f, center.y - r * 0.15f), r * 0.1f, Rgba(0.25f, 0.2f, 0.3f), 16);
  // Screen y grows downwards, so the arc from 0.3 to 2.84 radians passes through the bottom of the
  // circle and reads as a smile.
  draw->PathArcTo(ImVec2(center.x, center.y + r * 0.1f), r * 0.45f, 0.3f, 2.84f, 24);
  draw->PathStroke(Rgba(0.25f, 0.2f, 0.3f), 0, r * 0.08f);
  auto centeredText = [&](float y, const std::string& text, ImU32 colour) {
    const ImVec2 t = ImGui::CalcTextSize(text.c_str());
    draw->AddText(ImVec2((size.x - t.x) / 2, y), colour, text.c_str());
  };
  centeredText(cardMin.y + (cardMax.y - cardMin.y) * 0.72f, Advertiser(s.fullscreenNetwork), Rgba(0.2f, 0.15f, 0.3f));
  centeredText(cardMin.y + (cardMax.y - cardMin.y) * 0.84f, "Ad by " + s.fullscreenNetwork, Rgba(0.45f, 0.4f, 0.55f));

  // Countdown and close.
  const double remaining = std::max(0.0, s.fullscreenDuration - s.fullscreenElapsed);
  char line[64];
  if (s.fullscreenRewarded)
    std::snprintf(line, sizeof line, remaining > 0 ? "Reward in %.0f s" : "Reward earned!", std::ceil(remaining));
  else
    std::snprintf(line, sizeof line, remaining > 0 ? "Ad ends in %.0f s" : "Thanks for watching", std::ceil(remaining));
  centeredText(size.y * 0.74f, line, Rgba(0.15f, 0.1f, 0.25f));
  const float barW = size.x * 0.7f;
  // 7.5 s of 30 fills a quarter. A duration of zero counts as finished, which avoids the division,
  // and the cap keeps a late frame from overshooting the bar.
  const float progress = s.fullscreenDuration > 0 ? static_cast<float>(std::min(1.0, s.fullscreenElapsed / s.fullscreenDuration)) : 1;
  const ImVec2 barMin((size.x - barW) / 2, size.y * 0.79f), barMax(barMin.x + barW, barMin.y + 10 * scale_);
  draw->AddRectFilled(barMin, barMax, Rgba(1, 1, 1, 0.6f), 5 * scale_);
  draw->AddRectFilled(barMin, ImVec2(barMin.x + barW * progress, barMax.y), Rgba(0.35f, 0.75f, 0.45f), 5 * scale_);

  // Cursor positions are relative to the window while the draw list uses screen coordinates;
  // cardMin serves for both only because this window starts at (0, 0).
  ImGui::SetCursorPos(cardMin);
  if (ImGui::InvisibleButton("##ad-card", ImVec2(cardMax.x - cardMin.x, cardMax.y - cardMin.y)))
    AdMediation().UserClick(s.fullscreenRewarded ? AdChannel::Rewarded : AdChannel::Interstitial);
  // Interstitials can be closed once they have run; a rewarded ad at any time, at the cost of its reward.
  if (s.fullscreenRewarded || remaining <= 0) {
    const char* label = s.fullscreenRewarded && remaining > 0 ? "Close (no reward)" : "Close  X";
    // The width follows the label, so the longer warning still fits, and the button is placed from
    // the right edge by that width.
    const ImVec2 button(ImGui::CalcTextSize(label).x + 30 * scale_, 44 * scale_);
    ImGui::SetCursorPos(ImVec2(size.x - button.x - 16 * scale_, 16 * scale_));
    if (ImGui::Button(label, button)) AdMediation().UserCloseFullscreen();
  }
  ImGui::End();
  ImGui::PopStyleVar(3);
  ImGui::PopStyleColor();
}

// The simulated network's consent screen: the game behind is dimmed and waits for the person's answer.
void ImGuiOverlay::BeginDialog(const char* id, const char* title, const char* text) {
  // Shared opening of the consent and notice dialogs. It leaves a window, two style variables and
  // a colour pushed, so each call needs its EndDialog.
  const ImVec2 size = ImGui::GetIO().DisplaySize;
  // The background list lies behind the ImGui windows, so this dims the game but not a panel that
  // is open as well.
  ImGui::GetBackgroundDrawList()->AddRectFilled(ImVec2(0, 0), size, Rgba(0.18f, 0.14f, 0.28f, 0.55f));
  // On a window 400 wide at scale 1 the dialog is 344 wide; the cap of 520 takes over on wider
  // ones.
  const float width = std::min(size.x * 0.86f, 520 * scale_);
  ImGui::SetNextWindowPos(ImVec2(size.x / 2, size.y / 2), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  // A height of 0 lets ImGui fit the window to its text and buttons.
  ImGui::SetNextWindowSize(ImVec2(width, 0));
  ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(1.0f, 0.97f, 0.95f, 1));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 18 * scale_);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(22 * scale_, 20 * scale_));
  // Unlike the ads, a dialog takes focus when it appears, which brings it to the front.
  ImGui::Begin(id, nullptr, kPanel & ~ImGuiWindowFlags_NoFocusOnAppearing);
  // Passed through "%s" so that a percent sign in the text is not read as a format.
  ImGui::TextColored(ImVec4(1.0f, 0.56f, 0.67f, 1), "%s", title);
  ImGui::Spacing();
  ImGui::TextWrapped("%s", text);
  ImGui::Spacing();
}

// The pop counts must equal the pushes in BeginDialog; change them together.
void ImGuiOverlay::EndDialog() {
  ImGui::End();
  ImGui::PopStyleVar(2);
  ImGui::PopStyleColor();
}

// There is no way to dismiss this without a choice: it is drawn for as long as the mediation
// reports the dialog open.
void ImGuiOverlay::DrawConsentDialog(SimMediation& sim) {
  BeginDialog("##consent", "Your privacy",
              "We and our ad partners use data from this device to show ads that fit you and to see "
              "how the game is doing. You can change your choice any time in the settings.");
  const float gap = 12 * scale_;
  // Two equal buttons share the row: with 356 available and a gap of 12, each is 172 wide.
  const ImVec2 button((ImGui::GetContentRegionAvail().x - gap) / 2, 48 * scale_);
  if (ImGui::Button("No thanks", button)) sim.UserAnswerConsent(false);
  ImGui::SameLine(0, gap);
  ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.45f, 0.8f, 0.55f, 1));
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(0.52f, 0.86f, 0.62f, 1));
  if (ImGui::Button("Agree", button)) sim.UserAnswerConsent(true);
  ImGui::PopStyleColor(2);
  EndDialog();
}

// Holds one notice at a time, so a new one replaces the last. It appears at the next Draw, and an
// empty text hides it.
void ImGuiOverlay::ShowNotice(const std::string& text, bool mustQuit) {
  notice_ = text;
  noticeMustQuit_ = mustQuit;
}

// Each button closes the dialog by clearing notice_, which also stops it from holding the pointer
// at the next Draw. That is done after BeginDialog, which reads the string through c_str().
void ImGuiOverlay::DrawNotice() {
  if (notice_.empty()) return;
  BeginDialog("##notice", "Saved game", notice_.c_str());
  const float gap = 12 * scale_;
  if (noticeMustQuit_) {
    const ImVec2 button((ImGui::GetContentRegionAvail().x - gap) / 2, 48 * scale_);
    if (ImGui::Button("Quit", button)) {
      // Set before Application::Quit, so it already holds for whatever the quit sets off.
      noticeQuit_ = true;
      notice_.clear();
      Application::Quit();
    }
    ImGui::SameLine(0, gap);
    if (ImGui::Button("Play without saving", button)) notice_.clear();
  } else if (ImGui::Button("OK", ImVec2(ImGui::GetContentRegionAvail().x, 48 * scale_))) {
    notice_.clear();
  }
  EndDialog();
}

void ImGuiOverlay::DrawBanner() {
  const AdScreenState s = AdMediation().ScreenState();
  if (!s.bannerVisible) return;
  const ImVec2 size = ImGui::GetIO().DisplaySize;
  // The same strip that takes the game's touches (origin bottom-left there, top-left here).
  const UiRect strip = ComputeAdScreenRects(s, size.x, size.y).banner;
  const float height = strip.max.y - strip.min.y;
  // The top of the strip in a y-up layout becomes the window's y: in a window 900 high, a strip
  // from 0 to 50 starts at 850.
  const float y = size.y - strip.max.y;
  ImGui::SetNextWindowPos(ImVec2(0, y));
  ImGui::SetNextWindowSize(ImVec2(size.x, height));
  ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(s.bannerColor.r, s.bannerColor.g, s.bannerColor.b, s.bannerColor.a));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0);
  ImGui::Begin("##banner", nullptr, kPanel);
  ImDrawList* draw = ImGui::GetWindowDrawList();
  // Draw-list coordinates are absolute, so y is added here, while the click area below starts at
  // the window's own (0, 0).
  const ImVec2 inMin(8 * scale_, y + 6 * scale_), inMax(size.x - 8 * scale_, y + height - 6 * scale_);
  draw->AddRectFilledMultiColor(inMin, inMax, Rgba(0.55f, 0.8f, 0.98f), Rgba(0.8f, 0.7f, 0.98f),
                                Rgba(0.8f, 0.7f, 0.98f), Rgba(0.55f, 0.8f, 0.98f));
  const std::string text = std::string("Ad  ") + Advertiser(s.bannerNetwork);
  const float textY = (inMin.y + inMax.y - ImGui::CalcTextSize(text.c_str()).y) / 2;
  draw->AddText(ImVec2(inMin.x + 10 * scale_, textY), Rgba(0.15f, 0.1f, 0.3f), text.c_str());
  ImGui::SetCursorPos(ImVec2(0, 0));
  if (ImGui::InvisibleButton("##banner-click", ImVec2(size.x, height))) AdMediation().UserClick(AdChannel::Banner);
  ImGui::End();
  ImGui::PopStyleVar();
  ImGui::PopStyleColor();
}

void ImGuiOverlay::DrawMRec() {
  const AdScreenState s = AdMediation().ScreenState();
  // A zero size is skipped as well, because InvisibleButton asserts on an empty area.
  if (!s.mrecVisible || s.mrecWidthPercent <= 0 || s.mrecHeightPercent <= 0) return;
  const ImVec2 size = ImGui::GetIO().DisplaySize;
  const UiRect placed = ComputeAdScreenRects(s, size.x, size.y).mrec;
  // ImGui wants the top-left corner, so the rectangle's upper edge, its max.y, is the one that is
  // flipped.
  const ImVec2 pos(placed.min.x, size.y - placed.max.y);
  const ImVec2 box(placed.max.x - placed.min.x, placed.max.y - placed.min.y);
  ImGui::SetNextWindowPos(pos);
  ImGui::SetNextWindowSize(box);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(1, 0.97f, 0.9f, 1));
  ImGui::Begin("##mrec", nullptr, kPanel);
  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->AddRectFilledMultiColor(ImVec2(pos.x + 6, pos.y + 6), ImVec2(pos.x + box.x - 6, pos.y + box.y - 6),
                                Rgba(1.0f, 0.85f, 0.6f), Rgba(1.0f, 0.7f, 0.7f), Rgba(0.7f, 0.85f, 1.0f),
                                Rgba(0.75f, 0.95f, 0.75f));
  draw->AddText(ImVec2(pos.x + 14 * scale_, pos.y + 12 * scale_), Rgba(0.2f, 0.15f, 0.3f), "Ad");
  draw->AddText(ImVec2(pos.x + 14 * scale_, pos.y + box.y - 34 * scale_), Rgba(0.2f, 0.15f, 0.3f),
                Advertiser("mrec"));
  ImGui::SetCursorPos(ImVec2(0, 0));
  if (ImGui::InvisibleButton("##mrec-click", box)) AdMediation().UserClick(AdChannel::MRec);
  ImGui::End();
  ImGui::PopStyleColor();
}

void ImGuiOverlay::DrawDebugger() {
  const AdScreenState s = AdMediation().ScreenState();
  if (!s.debuggerOpen) return;
  const ImVec2 size = ImGui::GetIO().DisplaySize;
  // Applied only when the window appears, so it can be dragged and resized afterwards.
  ImGui::SetNextWindowPos(ImVec2(size.x * 0.05f, size.y * 0.15f), ImGuiCond_Appearing);
  ImGui::SetNextWindowSize(ImVec2(size.x * 0.9f, 0), ImGuiCond_Appearing);
  // The title bar's cross and the Close button both clear this flag, and the mediation is told
  // once, after End.
  bool open = true;
  ImGui::Begin("Mediation debugger", &open, ImGuiWindowFlags_NoSavedSettings);
  AdMediationSdk& sdk = AdMediation();
  ImGui::Text("Network started: %s", sdk.IsInitialized() ? "yes" : "no");
  // The checkbox edits a local copy, and the setter runs only on the frame it changes.
  bool consent = sdk.HasUserConsent();
  if (ImGui::Checkbox("User consent", &consent)) sdk.SetHasUserConsent(consent);
  ImGui::Text("Full-screen ad: %s", s.fullscreenShowing ? s.fullscreenAdUnit.c_str() : "none");
  ImGui::Text("Banner: %s", s.bannerVisible ? "on screen" : "hidden");
  ImGui::Text("Medium rectangle: %s", s.mrecVisible ? "on screen" : "hidden");
  if (ImGui::Button("Close")) open = false;
  ImGui::End();
  if (!open) sdk.CloseMediationDebugger();
}

// Lists the registered options by category. An option with an action becomes a button, one with a
// setter a number field; the action wins if both exist, and an option with neither shows nothing.
void ImGuiOverlay::DrawConsole() {
  if (!DebugConsole::IsOpen()) return;
  const ImVec2 size = ImGui::GetIO().DisplaySize;
  ImGui::SetNextWindowPos(ImVec2(size.x * 0.04f, size.y * 0.05f), ImGuiCond_Appearing);
  ImGui::SetNextWindowSize(ImVec2(size.x * 0.92f, size.y * 0.7f), ImGuiCond_Appearing);
  bool open = true;
  ImGui::Begin("Debug console (F1)", &open, ImGuiWindowFlags_NoSavedSettings);
  DrawFrameReadout();
  // Copies: an action may add or remove entries.
  const std::vector<DebugOption> options = DebugConsole::Options();
  for (const std::string& category : DebugConsole::Categories()) {
    const std::string header = category.empty() ? std::string("General") : category;
    if (!ImGui::CollapsingHeader(header.c_str(), ImGuiTreeNodeFlags_DefaultOpen)) continue;
    for (const DebugOption& option : options) {
      if (option.category != category) continue;
      // Keeps the ImGui identity of two options apart when they have the same name in different
      // categories.
      ImGui::PushID(option.id);
      if (option.action) {
        if (ImGui::Button(option.name.c_str(), ImVec2(-1, 0))) DebugConsole::Invoke(option.category, option.name);
      } else if (option.setValue) {
        // The typed number has to outlive the frame, so it is kept by option id until Apply. A new
        // draft starts from the current value, or from the minimum if the option has no getter.
        auto draft = numberDrafts_.find(option.id);
        if (draft == numberDrafts_.end())
          draft = numberDrafts_.emplace(option.id, option.getValue ? option.getValue() : option.minValue).first;
        ImGui::SetNextItemWidth(size.x * 0.35f);
        ImGui::InputInt(option.name.c_str(), &draft->second);
        // Runs each frame, so with a range of 1 to 50 a typed 99 becomes 50 before it can be
        // applied. minValue must not exceed maxValue.
        draft->second = std::clamp(draft->second, option.minValue, option.maxValue);
        ImGui::SameLine();
        if (ImGui::Button("Apply")) {
          DebugConsole::SetNumber(option.category, option.name, draft->second);
          numberDrafts_.erase(option.id);  // read back what is in force
        }
      }
      ImGui::PopID();
    }
  }
  ImGui::End();
  if (!open) DebugConsole::SetOpen(false);
}

// Shows nothing until frameTimes_ is set.
void ImGuiOverlay::DrawFrameReadout() {
  if (!frameTimes_) return;
  // Process memory is read again once in 30 draws, about twice a second at 60 fps, and the last
  // reading is shown in between; the timing summary below is worked out on each draw.
  if (++memoryAge_ >= 30) {
    memory_ = ReadProcessMemory();
    memoryAge_ = 0;
  }
  const FrameTimes::Summary s = frameTimes_->Summarize();
  // Short lines: the portrait window is narrow.
  ImGui::Text("Frame %.1f ms median, %.1f ms p95", s.medianMs, s.p95Ms);
  ImGui::Text("%.1f ms max, %.1f fps (last %zu frames)", s.maxMs, s.fps, s.frames);
  ImGui::Text("Memory %.0f MB (peak %.0f MB; own %.0f, mapped files %.0f)", memory_.residentMb, memory_.peakMb,
              memory_.privateMb, memory_.mappedFilesMb);
  ImGui::Separator();
}

}  // namespace eng
