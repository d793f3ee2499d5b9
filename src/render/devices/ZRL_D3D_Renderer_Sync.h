#pragma once

// The renderer's clock, events and mutexes are the program core's.
#include "core/ZRL_Sync.h"
