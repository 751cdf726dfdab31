#pragma once
#include <functional>

// Call points where the frame hands over to work of other parts of the
// program. Each defaults to doing nothing until start-up wires it.
namespace AppHooks {
// Starts one more periodic job (the call-log job); the splash calls it when it
// finds a stored user, the login after each successful sign-in.
inline std::function<void()> startPeriodicJob = [] {};
// The main layout's start-up load: reads the business display record and sets
// the business precisions (currency, quantity).
inline std::function<void()> loadBusinessPrecisions = [] {};
// The call-log check that most screens start when they open.
inline std::function<void()> syncCallLogs = [] {};
// Runs the action once the start-up's own work behind the window (the
// keychain's lookups) is done: at once when it is. The splash offers its
// sign-in through it.
inline std::function<void(std::function<void()>)> whenStartUpReady = [](std::function<void()> action) { action(); };
}  // namespace AppHooks
