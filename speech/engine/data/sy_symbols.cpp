// Symbols the router reads aloud (sy_engine_data.h): the rows of
// symbols.txt, in its order, with the GBK codes and Chinese readings the
// build wrote into sy_symbols.inc (sy_symbols_gen, through ICU).
#include "speech/engine/data/sy_engine_data.h"

extern "C" {

const sySymbolRow syData_Symbols[] = {
#define SY_SYMBOL(code, cn, en) {code, cn, en},
#include "sy_symbols.inc"
#undef SY_SYMBOL
};
const uint32_t syData_SymbolCount = sizeof(syData_Symbols) / sizeof(syData_Symbols[0]);

}  // extern "C"
