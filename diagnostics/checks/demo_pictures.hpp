#pragma once
// --demo-pictures DIR: every frame of the four idle demos after a full start-up (logo, title,
// idle menu) on a private headless front end, with native pictures (colour indices, RGB, text RAM)
// at ten fixed frames of each demo; then the check that each demo ended by itself into a fresh OP
// start without the logo, and that the run's save files were left as they were.
//
// The run's save directory (--save-dir, else the per-user folder) is only read: "ZEPHRA.SCR" and
// "PAVO.CFG" are copied into DIR/"save", where the front end works, and compared as bytes at the
// end ("PAVO.CFG" as plain bytes, never through the configuration store, which would rewrite a
// damaged file). Writes nothing to standard output; the results are the files in DIR:
// "startup-events.txt", "configuration-events.txt", "text-refreshes.txt", "state.txt",
// "shake.txt", "item-splashes.txt", "displays.txt" and "demo<d>-frame<n>.indices/.rgb/.tram".
// The traces are flushed and tested once, at the end.

#include "diagnostics/run_title.hpp"

#include <filesystem>
#include <string>

namespace vesk::portable {

void run_demo_picture_checks(const TitleRun& run, const std::filesystem::path& dir);

}  // namespace vesk::portable
