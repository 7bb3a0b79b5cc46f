// View control on the virtual clock.
#include <gtest/gtest.h>
