// Recording stand-ins of the GL texture calls (see pic_fakes.cpp).
#pragma once

#include "Engine/graphics/ggi_services.h"

namespace pictest {
// Texture names handed out start again at 100.
void ResetTextures();
}  // namespace pictest
