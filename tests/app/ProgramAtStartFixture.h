#pragma once

// The suite of program tests that look at the program as it started (its
// windows' order, actions, pages, buttons) and change nothing that outlives
// them: they share one program start.

#include "support/ProgramFixture.h"

namespace marlith::test {

class TProgramAtStartTest : public TSharedProgram<TProgramTest> {};

} // namespace marlith::test
