// Points, marks and road names.
#include <gtest/gtest.h>
