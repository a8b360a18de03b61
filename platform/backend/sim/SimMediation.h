// A simulated ad-mediation network that behaves like a real one, bad days included: each ad unit is
// scripted (fill or a named error, load delay, expiry, how a shown ad ends, reward order, revenue,
// clicks, banner refresh, callbacks with a wrong ad unit id) and seeded, so runs repeat exactly. Time
// is the world's real-time clock; due callbacks are raised on a worker thread once a frame.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/ad_mediation.h"
#include "platform/json.h"

namespace eng {

/// How one ad unit behaves.
struct SimAdUnitScript {
  /// How a shown full-screen ad ends when nobody closes it by hand.
  enum class Ending { Watched, ClosedEarly, NeverClosed };
  double fillRate = 1;                     ///< chance (0..1) that a load fills once loadOutcomes are used up
  AdErrorCode noFillError = AdErrorCode::NoFill;  ///< the error of a load that does not fill
  std::vector<std::string> loadOutcomes;   ///< first loads in order: "fill" or an error name ("NoFill")
  double loadDelay = 0.5;                  ///< seconds from a load request to its answer
  double expirySeconds = 0;                ///< a loaded ad stops being ready after this long (0: never)
  double duration = 5;                     ///< seconds until a shown ad has been watched to its end
  Ending ending = Ending::Watched;
  double closeAfter = 2;                   ///< ClosedEarly: seconds after display
  bool rewardAfterHidden = false;          ///< rewarded: the reward callback follows the hidden one
  double revenue = 0.01;                   ///< dollars per impression
  int32_t clicks = 0;                      ///< clicks during each show (one a second from display)
  std::optional<AdErrorCode> displayError; ///< every show fails with this error
  double bannerRefreshSeconds = 30;        ///< auto-refresh period of a banner (0: none)
  std::string wrongAdUnitId;               ///< non-empty: every callback carries this id instead
  std::string networkName = "SimNetwork";
  std::string adFormat;                    ///< format name in the ad information ("" keeps the channel's)
  std::string rewardLabel = "coins";
  int32_t rewardAmount = 1;
};

/// The whole simulation.
struct SimMediationConfig {
  uint32_t seed = 1;
  bool initializes = true;     ///< false: the network never reports that it has started
  double initDelay = 0.2;      ///< seconds from InitializeSdk to the notification
  bool interactive = false;    ///< a person closes full-screen ads and answers the consent dialog (windowed game)
  std::string countryCode = "US";
  bool consentFlowDetailed = true;  ///< the consent flow is the detailed one
  double consentFlowSeconds = 0.5;  ///< how long the consent screen stays up when nobody answers it (it grants consent)
  SimAdUnitScript defaults;    ///< units without a script of their own
  std::map<std::string, SimAdUnitScript> units;  ///< by ad unit id

  /// Reads a configuration; each bad field is reported in `errors` ("where: /units/x/fillRate: ...")
  /// and keeps its default.
  static SimMediationConfig FromJson(const OrderedJson& json, const std::string& where,
                                     std::vector<std::string>& errors);
};

class SimMediation : public AdMediationSdk {
 public:
  explicit SimMediation(SimMediationConfig config = {});
  ~SimMediation() override;

  /// Resource path of the shipped game's simulation ("Tidepool/AdMediation.json").
  static constexpr const char* kResourcePath = "Tidepool/AdMediation";
  /// Installs a network configured from the resource at `path` (problems are logged with the file
  /// and field; a missing or unreadable file leaves every unit filling at once); returns it.
  static SimMediation& InstallFromResource(const std::string& path = kResourcePath);
  /// Whether a person closes full-screen ads and answers the consent dialog (the window) or the script does.
  void SetInteractive(bool interactive) { config_.interactive = interactive; }
  /// True while the consent dialog waits for the person's answer (interactive runs only).
  bool ConsentDialogOpen() const { return !consentWaiting_.empty(); }
  /// The person's answer to the consent dialog: consent is granted or declined and the flow ends without error.
  void UserAnswerConsent(bool agreed);
  /// Replaces the script of one ad unit (takes effect at its next load or show).
  void SetScript(const std::string& adUnitId, SimAdUnitScript script);
  /// The script in force for `adUnitId`.
  const SimAdUnitScript& Script(const std::string& adUnitId) const;
  /// Runs every scheduled step due at `now` (real seconds) and raises their callbacks on a worker
  /// thread, waiting for it (the world's hook does this once a frame).
  void Tick(double now);
  /// Load requests so far for `adUnitId` (tests and the debugger).
  int32_t LoadRequests(const std::string& adUnitId) const;
  /// Steps still scheduled.
  size_t PendingSteps() const { return steps_.size(); }

  void InitializeSdk(const std::string& sdkKey) override;
  bool IsInitialized() const override { return initialized_; }
  void SetHasUserConsent(bool consent) override { consent_ = consent; }
  bool HasUserConsent() const override { return consent_; }
  bool IsConsentFlowDetailed() const override { return config_.consentFlowDetailed; }
  void ShowConsentFlow(std::function<void(const AdError* error)> done) override;
  void ShowMediationDebugger() override { debuggerOpen_ = true; }
  void CloseMediationDebugger() override { debuggerOpen_ = false; }
  void LoadAd(AdChannel channel, const std::string& adUnitId) override;
  bool IsAdReady(AdChannel channel, const std::string& adUnitId) override;
  void ShowAd(AdChannel channel, const std::string& adUnitId) override;
  void CreateBanner(const std::string& adUnitId, BannerPosition position) override;
  void SetBannerBackgroundColor(const std::string& adUnitId, Color color) override;
  void LoadBanner(const std::string& adUnitId) override;
  void ShowBanner(const std::string& adUnitId) override;
  void HideBanner(const std::string& adUnitId) override;
  void StartBannerAutoRefresh(const std::string& adUnitId) override;
  void StopBannerAutoRefresh(const std::string& adUnitId) override;
  void SetMRecPlacement(bool visible, float xPercent, float yPercent, float widthPercent,
                        float heightPercent) override;
  AdScreenState ScreenState() const override;
  void UserCloseFullscreen() override;
  void UserClick(AdChannel channel) override;

 private:
  struct Unit {
    AdChannel channel = AdChannel::Interstitial;
    bool loading = false;
    bool ready = false;
    double readyUntil = 0;  // 0: no expiry
    int32_t loadRequests = 0;
    size_t outcomeIndex = 0;
    std::mt19937 rng;
    AdInfo loadedInfo;
    bool bannerCreated = false, bannerShown = false, autoRefresh = false, bannerLoaded = false;
    BannerPosition bannerPosition = BannerPosition::BottomCenter;
    Color bannerColor{1, 1, 1, 1};
    uint64_t refreshGeneration = 0;
  };
  struct Showing {
    std::string adUnitId;
    AdChannel channel = AdChannel::Interstitial;
    AdInfo info;
    double start = 0;
    bool rewardPaid = false;
    uint64_t generation = 0;
  };
  struct Step {
    double time = 0;
    uint64_t order = 0;
    std::function<void()> run;
  };

  Unit& UnitFor(const std::string& adUnitId, AdChannel channel);
  AdInfo MakeInfo(const std::string& adUnitId, AdChannel channel) const;
  std::string CallbackId(const std::string& adUnitId) const;
  void Schedule(double delay, std::function<void()> run);
  void Emit(std::function<void()> raise);
  void AnswerLoad(const std::string& adUnitId, AdChannel channel);
  void EndShow(bool watched, uint64_t generation);
  void PayReward(uint64_t generation);
  void ScheduleBannerRefresh(const std::string& adUnitId);
  static double Now();
  static void EnsureDriver();

  SimMediationConfig config_;
  std::map<std::string, Unit> units_;
  std::vector<Step> steps_;
  std::vector<std::function<void()>> deliveries_;
  std::optional<Showing> showing_;
  uint64_t nextOrder_ = 0;
  uint64_t showGeneration_ = 0;
  bool initStarted_ = false;
  bool initialized_ = false;
  bool consent_ = false;
  std::vector<std::function<void(const AdError* error)>> consentWaiting_;  // flows the open dialog will end
  bool debuggerOpen_ = false;
  double lastTick_ = 0;
  bool mrecVisible_ = false;
  float mrec_[4] = {0, 0, 0, 0};
};

}  // namespace eng
