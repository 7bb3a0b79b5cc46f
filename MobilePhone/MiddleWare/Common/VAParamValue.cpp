// The app shell's shared state stand-in: the one instance.
#include "MobilePhone/MiddleWare/Common/VAParamValue.h"

VAParamValue &VAParamValue::sharedInstance()
{
    // Never destroyed: threads still running at exit may read the flags.
    static VAParamValue *instance = new VAParamValue;
    return *instance;
}
