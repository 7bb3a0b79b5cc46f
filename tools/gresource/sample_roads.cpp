// Sample pictures of the road drawer: one-way arrows and line textures.
#include "tools/gresource/gresourcewriter.h"

namespace gresource {

void AddRoadPictures(Package &pkg)
{
    (void)pkg;
}

}  // namespace gresource
