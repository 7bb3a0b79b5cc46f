/* Output channel: not implemented yet; the library builds without it. */
#include "speech/engine/backend/sy_out.h"
