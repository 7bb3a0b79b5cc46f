// The area, background and building drawers on fixture tiles.
#include <gtest/gtest.h>
