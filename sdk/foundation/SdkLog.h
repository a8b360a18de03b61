// SDK diagnostics gated by the settings' LogLevel: a message of severity S (debug 0, warning 1,
// error 2) is written only when LogLevel <= S (default WARNING; FATAL silences them). Start-up traces
// go through LogAlways. Identifiers, keys and tokens belong in LogDebug only. Thread safe.
#pragma once

namespace Tidepool {

/// Writes a debug message (printf-style) when LogLevel is DEBUG.
void LogDebug(const char* format, ...) __attribute__((format(printf, 1, 2)));
/// Writes a warning when LogLevel is at most WARNING.
void LogWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));
/// Writes an error when LogLevel is at most ERROR.
void LogError(const char* format, ...) __attribute__((format(printf, 1, 2)));
/// Writes a trace whatever the LogLevel ("InitFrameRate:60").
void LogAlways(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace Tidepool
