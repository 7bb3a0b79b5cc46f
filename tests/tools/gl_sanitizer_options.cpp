// The OpenGL tests run Mesa's software driver, which the loader opens with
// dynamic thread-local storage. At exit the leak checker walks every thread's
// dynamic thread-local blocks as it recorded them through __tls_get_addr, and
// with this driver it can meet a stale entry and crash after every test has
// passed ("Tracer caught signal 11"). These programs do not record dynamic
// thread-local blocks: a heap block that only such storage pointed to would
// then be reported as a leak, which is the safe side.
extern "C" const char *__asan_default_options() { return "intercept_tls_get_addr=0"; }
