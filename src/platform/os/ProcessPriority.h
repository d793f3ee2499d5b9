#pragma once

namespace marlith::os {

// The nice value of the process's main thread (-20..19): the process's
// priority class as the program sees it.
int ProcessNice();

// Moves every thread of the process by the same amount so that the main
// thread ends at Nice; the threads keep their distance to the main thread
// (a worker one step below normal stays one step below). Values are clamped
// to -20..19 per thread. When the system refuses a thread (raising the
// priority needs the right to do so), the threads already moved are moved
// back and the answer is false.
bool SetProcessNice(int Nice);

} // namespace marlith::os
