// The process entry point: everything happens in the command tree.
#include "cmd/execute.h"

int main(int argc, char** argv) { return cmd::Execute(argc, argv); }
