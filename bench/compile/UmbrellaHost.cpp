// The compile benchmark's host file: the umbrella header and an empty program, nothing else. Its
// line in compile_commands.json is where HeaderCompile_bench reads the compiler and the flags the
// library's target gives a host.
#include "omcore/OMCoreFramework.h"

int main() {}
