// Sample pictures of the lane board and main-road bubble: being drawn; none yet.
#include "tools/gresource/gresourcewriter.h"

namespace gresource {

void AddLanePictures(Package &) {}

}  // namespace gresource
