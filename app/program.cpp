#include "app/main.hpp"

int main(int argc, char** argv) { return vesk::portable::run_main(argc, argv); }
