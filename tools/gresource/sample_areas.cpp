// Sample pictures of the area and building drawers: wall, roof and building textures.
#include "tools/gresource/gresourcewriter.h"

namespace gresource {

void AddAreaPictures(Package &pkg)
{
    (void)pkg;
}

}  // namespace gresource
