// The Chinese syllable tables' rows (speech/engine/data/sy_cn_syllables.h):
// the Mandarin rows derived by rule from the syllable inventory and the
// r-form list, the Cantonese rows from the Jyutping list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace navi::tablegen {

struct CnRow {
    std::string form;
    uint8_t initial = 0;
    uint8_t final_ = 0;
};

// The initial and final codes of an inventory syllable or of an engine name
// ("fm", "fn", "fng", "ê" as GBK A8 BA); false when the spelling follows no
// rule.
bool mandarinPhones(const std::string &form, uint8_t *initial, uint8_t *final_);

// The r-final of a base final code, or 0 when the final takes no r-form.
uint8_t mandarinRFinal(uint8_t final_);

// The 696 Mandarin rows: the inventory (nasal syllables renamed) in byte
// order, then the r-forms of rformsPath completed to 275, in byte order.
bool mandarinRows(const std::string &rformsPath, std::vector<CnRow> *rows, std::string *error);

// The 694 Cantonese rows of jyutpingPath, in byte order.
bool cantoneseRows(const std::string &jyutpingPath, std::vector<CnRow> *rows, std::string *error);

// The text of speech/engine/data/sy_cn_syllables_rows.inc.
bool cnSyllableSource(const std::string &rformsPath, const std::string &jyutpingPath, std::string *source,
                      std::string *error);

}  // namespace navi::tablegen
