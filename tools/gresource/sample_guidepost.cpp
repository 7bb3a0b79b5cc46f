// Sample pictures of the guide-post panel and sign posts: being drawn; none yet.
#include "tools/gresource/gresourcewriter.h"

namespace gresource {

void AddGuidePostPictures(Package &) {}

}  // namespace gresource
