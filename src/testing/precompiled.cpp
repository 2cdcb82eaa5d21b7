// The unit whose compilation precompiles the headers the test programs share (OSTREL_TEST_PCH); it
// defines nothing.
