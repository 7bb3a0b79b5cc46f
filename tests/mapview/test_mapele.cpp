// The map elements over the recording graphics interface.
#include <gtest/gtest.h>
