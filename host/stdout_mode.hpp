#pragma once
// The translation mode of the process's standard output. Only the Windows C runtime has a text
// mode (which would turn every line feed of a binary capture into CR LF); on the POSIX hosts both
// calls do nothing. The caller flushes std::cout before either call.

namespace vesk::portable::stdout_mode {

// Switches standard output to binary mode; returns the previous mode for `restore`.
int set_binary();
// Puts back a mode returned by set_binary.
void restore(int mode);

}  // namespace vesk::portable::stdout_mode
