// Sample pictures of the map elements: GPS arrows, compass, cursors, sky, view-point bubble.
#include "tools/gresource/gresourcewriter.h"

namespace gresource {

void AddElementPictures(Package &pkg)
{
    (void)pkg;
}

}  // namespace gresource
