// The car on the view: placement, pictures, lanes and area announcements.
#include <gtest/gtest.h>
