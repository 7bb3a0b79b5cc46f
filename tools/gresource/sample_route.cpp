// Sample pictures of the route line textures, route marks and journey points: being drawn; none yet.
#include "tools/gresource/gresourcewriter.h"

namespace gresource {

void AddRoutePictures(Package &) {}

}  // namespace gresource
