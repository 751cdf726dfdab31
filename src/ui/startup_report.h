#pragma once

// For start-up measurements: with TILLVORO_REPORT_STARTUP set, the program
// writes one line to stderr the first time the splash and the first time the
// main layout have been painted (once the event loop runs again after that
// paint, so the frame is out):
//   tillvoro-startup <splash|layout> <ms since process start> <CLOCK_MONOTONIC ns>
// The ms come from the kernel's process start time (10 ms steps); the
// monotonic stamp lets a launching program take its own, finer difference.
// Without the variable nothing is installed.
namespace StartupReport {
void installIfAsked();
}
