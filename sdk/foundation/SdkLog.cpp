/*
 * Formats printf-style messages and hands them to the engine log. The gated functions first ask
 * Passes, which compares the severity with the level published by TidepoolSettings, so a filtered
 * message costs no formatting; LogAlways goes straight to Write.
 */
#include "sdk/foundation/SdkLog.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/engine/Log.h"
#include "sdk/foundation/TidepoolSettings.h"

namespace Tidepool {
namespace {

void Write(eng::LogLevel engineLevel, const char* format, va_list args) {
  char buffer[1024];
  va_list copy;
  va_copy(copy, args);
  // The copy is spent here because a long message needs args for a second pass. vsnprintf returns
  // the length without the terminator: 1023 still fits, 1024 takes the heap path with 1025 bytes.
  int needed = std::vsnprintf(buffer, sizeof buffer, format, copy);
  va_end(copy);
  if (needed < 0) return;
  if (static_cast<size_t>(needed) < sizeof buffer) {
    // Passed as an argument so that percent signs in the finished text are not read as formats.
    eng::Log(engineLevel, "%s", buffer);
    return;
  }
  std::string big(static_cast<size_t>(needed) + 1, '\0');
  std::vsnprintf(big.data(), big.size(), format, args);
  big.resize(static_cast<size_t>(needed));
  eng::Log(engineLevel, "%s", big.c_str());
}

bool Passes(LogLevel severity) {
  return static_cast<int>(TidepoolSettings::CurrentLogLevel()) <= static_cast<int>(severity);
}

}  // namespace

void LogDebug(const char* format, ...) {
  if (!Passes(LogLevel::DEBUG)) return;
  va_list args;
  va_start(args, format);
  Write(eng::LogLevel::Debug, format, args);
  va_end(args);
}

void LogWarning(const char* format, ...) {
  if (!Passes(LogLevel::WARNING)) return;
  va_list args;
  va_start(args, format);
  Write(eng::LogLevel::Warning, format, args);
  va_end(args);
}

void LogError(const char* format, ...) {
  if (!Passes(LogLevel::ERROR)) return;
  va_list args;
  va_start(args, format);
  Write(eng::LogLevel::Error, format, args);
  va_end(args);
}

void LogAlways(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Write(eng::LogLevel::Info, format, args);
  va_end(args);
}

}  // namespace Tidepool
