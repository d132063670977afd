/*
 * Console entry point: passes the parsed command line to run_main and returns its result as the
 * exit status.
 */
#include "app/main.hpp"
#include "host/arguments.hpp"

int main(int argc, char** argv) {
    return vesk::portable::run_main(vesk::portable::arguments::read(argc, argv));
}
