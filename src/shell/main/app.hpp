#pragma once
// The program's start: assembles the application around the window engine and hands the main
// thread to the event loop. Never returns: the process ends with the loop's exit code or on a
// fatal path.
namespace corvane::shell {

[[noreturn]] void run(int argc, char** argv);

}  // namespace corvane::shell
