// The POI category lists of the category picker: the children of one node of
// the category tree, from GPOIType.dat (poi_category_file.h) when the
// resource directory has it, else from the POI kernel's category table.
// Called through the middle facade on the caller's thread.
//
// One list is cached with the key and language it was built for; asking
// again for the same pair returns it as it is.
#include "Engine/poi/poi_category.h"

#include "Engine/frame/base/gfield.h"
#include "Engine/frame/base/gmem.h"
#include "Engine/frame/config/cfg.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/frame/kernel/mek.h"
#include "Engine/poi/poi_category_file.h"
#include "Engine/poi/poi_services.h"

namespace {


struct CategoryState {
    GFILE *file = nullptr;
    bool fileTried = false;   // the configured directory was tried once
    int32_t key = -1;         // key and language of the cached list; -1: none
    int32_t language = -1;
    tagGPOICATEGORYLIST list{};
};

CategoryState s_category;

int32_t currentLanguage()
{
    int32_t value = 0;
    CFG_GetParam(G_SYS_LANGUAGE, &value);
    return value;
}

bool cached(int32_t key, int32_t language)
{
    return s_category.key != -1 && s_category.key == key && s_category.language == language;
}

}  // namespace

int32_t POI_OpenCategoryFile(const GCHAR *dir)
{
    POI_CloseCategoryFile();
    s_category.fileTried = true;
    s_category.file = poicat_OpenFile(dir != nullptr ? dir : CFG_GetResPath());
    return s_category.file != nullptr ? GPOI_OK : GPOI_ERR_NOTFOUND;
}

void POI_CloseCategoryFile(void)
{
    POI_ReleaseCategoryList();
    if (s_category.file != nullptr) Gfclose(s_category.file);
    s_category.file = nullptr;
    s_category.fileTried = false;
}

void POI_ReleaseCategoryList(void)
{
    // The file's lists and the kernel's are both one block of nodes and codes.
    poicat_ReleaseList(&s_category.list);
    s_category.key = -1;
    s_category.language = -1;
}

int32_t POI_GetPOICategoryList(int32_t key, tagGPOICATEGORYLIST **list)
{
    if (key < 0 || list == nullptr) return GPOI_ERR_ARGUMENT;
    if (!s_category.fileTried) POI_OpenCategoryFile(nullptr);
    return s_category.file != nullptr ? POI_GetPOICategoryListByFile(key, list)
                                      : POI_GetPOICategoryListByVAE(key, list);
}

int32_t POI_GetPOICategoryListByFile(int32_t key, tagGPOICATEGORYLIST **list)
{
    if (key < 0 || list == nullptr) return GPOI_ERR_ARGUMENT;
    const int32_t language = currentLanguage();
    *list = &s_category.list;
    if (cached(key, language)) return GPOI_OK;
    POI_ReleaseCategoryList();
    // A key that selects no node (or a damaged file) leaves the list empty;
    // nothing is cached, so asking again reports the failure again.
    const int32_t result = poicat_BuildList(s_category.file, key, language, &s_category.list, nullptr);
    if (result != POICAT_OK) return result == POICAT_NO_MEMORY ? GPOI_ERR_MEMORY : GPOI_ERR_ARGUMENT;
    s_category.key = key;
    s_category.language = language;
    return GPOI_OK;
}

int32_t POI_GetPOICategoryListByVAE(int32_t key, tagGPOICATEGORYLIST **list)
{
    if (key < 0 || list == nullptr) return GPOI_ERR_ARGUMENT;
    const int32_t language = currentLanguage();
    *list = &s_category.list;
    if (cached(key, language)) return GPOI_OK;
    POI_ReleaseCategoryList();
    tagVMCATEGORY *categories = nullptr;
    const int32_t n = MEK_POI_GetCategoryList(key, &categories);
    if (n <= 0 || categories == nullptr) return GPOI_ERR_NOTFOUND;

    // One block: the nodes, then one code for each.
    const size_t nodeBytes = sizeof(tagGPOICATEGORY) * static_cast<size_t>(n);
    auto *block = static_cast<uint8_t *>(Gmalloc(nodeBytes + sizeof(int32_t) * static_cast<size_t>(n)));
    if (block == nullptr) return GPOI_ERR_MEMORY;
    auto *nodes = reinterpret_cast<tagGPOICATEGORY *>(block);
    auto *codes = reinterpret_cast<int32_t *>(block + nodeBytes);
    for (int32_t i = 0; i < n; ++i) {
        tagGPOICATEGORY &node = nodes[i];
        node = tagGPOICATEGORY{};
        codes[i] = categories[i].lCategoryCode;
        node.nCategoryIDNum = 1;
        node.pnCategoryID = &codes[i];
        node.lSubCategoryKey = categories[i].lCategoryCode;
        GstrcpyField(node.szName, categories[i].szName);
    }
    s_category.list = {n, nodes};
    s_category.key = key;
    s_category.language = language;
    return GPOI_OK;
}
