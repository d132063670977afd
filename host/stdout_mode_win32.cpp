// The C runtime's translation mode of standard output (_setmode on file descriptor 1).

#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "host/stdout_mode.hpp"

namespace vesk::portable::stdout_mode {

int set_binary() {
    std::fflush(stdout);
    return _setmode(_fileno(stdout), _O_BINARY);
}

void restore(int mode) {
    if (mode < 0) return;  // set_binary failed: the mode never changed
    std::fflush(stdout);
    _setmode(_fileno(stdout), mode);
}

}  // namespace vesk::portable::stdout_mode
