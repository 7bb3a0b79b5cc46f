// The road drawer on fixture tiles over the recording graphics interface and the software backend.
#include <gtest/gtest.h>
