#pragma once
// Process-wide state back to what a program has at start, before every test
// of every test program, so that no test leans on another one's leftovers
// (the test programs also run once in random order).

namespace kav::test {

void ResetProcessState();

}  // namespace kav::test
