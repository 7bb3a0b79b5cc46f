// Application-wide state of the app shell.
#pragma once

#include <atomic>
#include <cstdint>

// 1 once the engine has been initialised (the shell sets it after start-up).
extern std::atomic<int32_t> isEngineInit;
