// The drawing utilities: text fit, geometry, pixel copies, hit tests.
#include <gtest/gtest.h>
