#include "sdk/foundation/Helper.h"

#include <clocale>
#include <cmath>
#include <locale>

#include "platform/engine/Time.h"
#include "sdk/foundation/ReefApp.h"

namespace Tidepool {
namespace {

double g_lastApplied = -1;  // unscaled time of the last application
int64_t g_appliedCount = 0;

ExtTask<> FixOnPhase(std::nullptr_t) {
  Helper::FixCultureInfo();
  co_return;
}

ExtTask<> FixOnChange(bool) {
  Helper::FixCultureInfo();
  co_return;
}

}  // namespace

void Helper::Register() {
  FixCultureInfo();
  ReefApp::InitBeforeSceneLoad.Register(true, TaskDelegate<std::nullptr_t>(&FixOnPhase), ViewCore::ConstClient, -11, false);
  ReefApp::OnApplication_Pause.Register(true, TaskDelegate<bool>(&FixOnChange), ViewCore::ConstClient, -10, false);
  ReefApp::OnApplication_Focus.Register(true, TaskDelegate<bool>(&FixOnChange), ViewCore::ConstClient, -10, false);
}

void Helper::FixCultureInfo() {
  const double now = eng::Time::UnscaledTime();
  if (std::fabs(now - g_lastApplied) < 1e-6) return;  // once per frame at most
  g_lastApplied = now;
  ++g_appliedCount;
  std::setlocale(LC_NUMERIC, "C");
  // Keep the other categories (text, collation) as they are; only numbers must read the same everywhere.
  std::locale::global(std::locale(std::locale(), std::locale::classic(), std::locale::numeric));
}

int64_t Helper::AppliedCount() { return g_appliedCount; }

void Helper::Reset() { g_lastApplied = -1; }

}  // namespace Tidepool
