// The one place that includes coroutine support: <coroutine>, or <experimental/coroutine> where the
// toolchain (the web build's libc++ 13) still keeps it there. Use eng::coro::* everywhere.
#pragma once
#if __has_include(<coroutine>) && !defined(CRADLE_EXPERIMENTAL_COROUTINES)
#include <coroutine>
namespace eng::coro {
using std::coroutine_handle;
using std::noop_coroutine;
using std::suspend_always;
using std::suspend_never;
}  // namespace eng::coro
#else
#include <experimental/coroutine>
namespace eng::coro {
using std::experimental::coroutine_handle;
using std::experimental::noop_coroutine;
using std::experimental::suspend_always;
using std::experimental::suspend_never;
}  // namespace eng::coro
#endif
