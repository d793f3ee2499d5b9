#pragma once

// The suite of program tests that draw objects of their own on the
// program's output window and grab it, each taking its drawing and its
// objects away again: they share one program start, and with it the wait
// for the start-up logo to fade.

#include "support/ProgramOutputFixture.h"

namespace marlith::test {

class TProgramOutputDrawTest : public TSharedProgram<TProgramOutputTest> {};

} // namespace marlith::test
