// The loaders the data-base layer starts and stops, as it calls them: every
// call to a loader's Init or Uninit passes through a spy (linker wrapping)
// on its way to the loader, real or recording fake.
#pragma once

#include <string>
#include <vector>

namespace navi::test {

// "name(path)" for each Init with a load record ("net_m2dl_Init(path, n)" with
// the online loader's parameter), "name" for each Uninit; cleared by
// clearLoaderLog().
const std::vector<std::string> &loaderLog();
void clearLoaderLog();

}  // namespace navi::test
