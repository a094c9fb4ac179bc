// The program's entry: everything happens in run.
#include "shell/main/app.hpp"

int main(int argc, char** argv) { corvane::shell::run(argc, argv); }
