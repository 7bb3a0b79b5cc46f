/*
 * A scoped engine lock, shared by the online loaders.
 */
#ifndef NAVI_ENGINE_NETMAP_HOLD_H
#define NAVI_ENGINE_NETMAP_HOLD_H

#include "Engine/frame/api/gpi.h"

namespace netmap {

/* Holds an engine lock for a scope; a null handle holds nothing. */
class Hold {
public:
    explicit Hold(GHANDLE lock) : lock_(lock)
    {
        if (lock_ != nullptr) {
            GPI_Lock(lock_);
        }
    }
    ~Hold()
    {
        if (lock_ != nullptr) {
            GPI_UnLock(lock_);
        }
    }
    Hold(const Hold &) = delete;
    Hold &operator=(const Hold &) = delete;

private:
    GHANDLE lock_;
};

}  // namespace netmap

#endif
