// Sample pictures of the junction zoom: being drawn; none yet.
#include "tools/gresource/gresourcewriter.h"

namespace gresource {

void AddZoomPictures(Package &) {}

}  // namespace gresource
