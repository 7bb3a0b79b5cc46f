// irf: the voice-pack builder.
//   irf build --manifest FILE --out FILE.irf
//   irf dump FILE.irf
// The commands are not built yet; this entry point only tells so.
#include <cstdio>

int main(int argc, char **argv)
{
    (void)argv;
    std::fprintf(stderr, argc < 2 ? "usage: irf build --manifest FILE --out FILE.irf | irf dump FILE.irf\n"
                                  : "irf: not available in this build yet\n");
    return 1;
}
