// The process entry point: everything happens in the command tree.
#include "cmd/arguments.h"
#include "cmd/execute.h"

#ifdef _WIN32
// Linked with -municode: Windows hands over the command line in UTF-16, where main's argv would have
// lost every character outside the ANSI code page.
int wmain(int argc, wchar_t** argv) { return cmd::Execute(cmd::Arguments(argc, argv)); }
#else
int main(int argc, char** argv) { return cmd::Execute(cmd::Arguments(argc, argv)); }
#endif
