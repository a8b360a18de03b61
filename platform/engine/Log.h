// Engine log: one line per message with a severity; the sink can be swapped (tests capture it).
#pragma once
#include <functional>
#include <string>

namespace eng {

enum class LogLevel { Debug = 0, Info = 1, Warning = 2, Error = 3 };

/// Writes one formatted line (printf-style) at the given level, if the level passes the filter.
void Log(LogLevel level, const char* format, ...) __attribute__((format(printf, 2, 3)));
/// Lines below this level are dropped (default Info).
void SetLogLevel(LogLevel minimum);
/// Replaces the sink (default: stderr); an empty function restores the default. Returns the sink it replaced.
std::function<void(LogLevel, const std::string&)> SetLogSink(std::function<void(LogLevel, const std::string&)> sink);

#define ENG_LOG_DEBUG(...) ::eng::Log(::eng::LogLevel::Debug, __VA_ARGS__)
#define ENG_LOG_INFO(...) ::eng::Log(::eng::LogLevel::Info, __VA_ARGS__)
#define ENG_LOG_WARN(...) ::eng::Log(::eng::LogLevel::Warning, __VA_ARGS__)
#define ENG_LOG_ERROR(...) ::eng::Log(::eng::LogLevel::Error, __VA_ARGS__)

}  // namespace eng
