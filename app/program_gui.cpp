#include "app/main.hpp"
#include "host/arguments.hpp"

// The player's program: a GUI-subsystem executable (no console), built for Windows only.
int main(int argc, char** argv) {
    return vesk::portable::run_gui_main(vesk::portable::arguments::read(argc, argv));
}
