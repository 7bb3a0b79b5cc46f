// Application-wide state of the app shell.
#include "MobilePhone/MiddleWare/Common/MWApp.h"

std::atomic<int32_t> isEngineInit{0};
