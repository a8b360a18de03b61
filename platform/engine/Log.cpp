/*
 * Filters a message by level, formats it, and passes the line to the installed sink or, without
 * one, to stderr. The minimum level and the sink are process-wide state read on later calls.
 */
#include "platform/engine/Log.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace eng {
namespace {
LogLevel g_minimum = LogLevel::Info;
std::function<void(LogLevel, const std::string&)> g_sink;

const char* LevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Debug: return "debug";
    case LogLevel::Info: return "info";
    case LogLevel::Warning: return "warning";
    case LogLevel::Error: return "error";
  }
  return "?";
}
}  // namespace

void Log(LogLevel level, const char* format, ...) {
  if (level < g_minimum) return;
  char stackBuffer[512];
  va_list args;
  va_start(args, format);
  va_list copy;
  // vsnprintf uses up args, so a second formatting pass needs its own copy.
  va_copy(copy, args);
  int needed = std::vsnprintf(stackBuffer, sizeof stackBuffer, format, args);
  va_end(args);
  std::string line;
  if (needed < 0) {
    line = format;
  } else if (static_cast<size_t>(needed) < sizeof stackBuffer) {
    line.assign(stackBuffer, static_cast<size_t>(needed));
  } else {
    // needed leaves out the terminating zero: 511 characters fit the stack buffer, while 512 need
    // a 513-byte string that is then cut back to 512.
    line.resize(static_cast<size_t>(needed) + 1);
    std::vsnprintf(line.data(), line.size(), format, copy);
    line.resize(static_cast<size_t>(needed));
  }
  va_end(copy);
  if (g_sink) {
    g_sink(level, line);
  } else {
    std::fprintf(stderr, "[%s] %s\n", LevelName(level), line.c_str());
  }
}

void SetLogLevel(LogLevel minimum) { g_minimum = minimum; }

std::function<void(LogLevel, const std::string&)> SetLogSink(std::function<void(LogLevel, const std::string&)> sink) {
  std::function<void(LogLevel, const std::string&)> previous = std::move(g_sink);
  g_sink = std::move(sink);
  return previous;
}

}  // namespace eng
