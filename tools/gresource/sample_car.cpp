// Sample pictures of the car on the view: flat and pitched car sets, halo, walking figure.
#include "tools/gresource/gresourcewriter.h"

namespace gresource {

void AddCarPictures(Package &pkg)
{
    (void)pkg;
}

}  // namespace gresource
