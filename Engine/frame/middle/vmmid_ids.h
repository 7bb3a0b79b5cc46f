/*
 * Object ids between the public form (tagGOBJECTID) and the kernel modules'
 * form (tagGVAEOBJECTID): the five shared fields are copied, the public
 * form's last word is left as it is. Used by the middle layer's own bodies.
 */
#ifndef NAVI_ENGINE_VMMID_IDS_H
#define NAVI_ENGINE_VMMID_IDS_H

#include "Engine/frame/api/gtypes.h"

namespace navi::mid {

inline tagGVAEOBJECTID ToKernelID(const tagGOBJECTID &id)
{
    tagGVAEOBJECTID out;
    out.u8LayerID = id.u8LayerID;
    out.u8Rev = id.u8Rev;
    out.u16AdareaID = id.u16AdareaID;
    out.unMeshID = id.unMeshID;
    out.unObjectID = id.unObjectID;
    return out;
}

inline void FromKernelID(const tagGVAEOBJECTID &id, tagGOBJECTID *out)
{
    out->u8LayerID = id.u8LayerID;
    out->u8Rev = id.u8Rev;
    out->u16AdareaID = id.u16AdareaID;
    out->unMeshID = id.unMeshID;
    out->unObjectID = id.unObjectID;
}

inline bool SameKernelID(const tagGVAEOBJECTID &a, const tagGVAEOBJECTID &b)
{
    return a.u8LayerID == b.u8LayerID && a.u8Rev == b.u8Rev && a.u16AdareaID == b.u16AdareaID &&
           a.unMeshID == b.unMeshID && a.unObjectID == b.unObjectID;
}

// A tagGOBJECTID from its four 32-bit words (how callers hand it by value).
inline tagGOBJECTID IDFromWords(int32_t word0, int32_t word1, int32_t word2, int32_t word3)
{
    tagGOBJECTID id;
    id.u8LayerID = static_cast<uint8_t>(static_cast<uint32_t>(word0) & 0xFFu);
    id.u8Rev = static_cast<uint8_t>((static_cast<uint32_t>(word0) >> 8) & 0xFFu);
    id.u16AdareaID = static_cast<uint16_t>(static_cast<uint32_t>(word0) >> 16);
    id.unMeshID = static_cast<uint32_t>(word1);
    id.unObjectID = static_cast<uint32_t>(word2);
    id.unRev = static_cast<uint32_t>(word3);
    return id;
}

}  // namespace navi::mid

#endif
