/*
 * Localised engine phrases (see gstr_language.h). The configuration loads the
 * current table when the language is set or applied; guidance, bus and
 * traffic code read phrases by index. GLanguages.dat is read through the
 * engine's file wrappers:
 *
 *   0  int32  (not read)
 *   4  int32  N, phrases per language
 *   8  int32  R, bytes per phrase record
 *   12 records: language 0's N records, then language 1's, ...; a record is
 *      UTF-8 text NUL-terminated inside its first 260 bytes.
 *
 * At most 500 phrases are kept per language, but a language starts at
 * 12 + L x N x R whatever N is, so a file with more phrases still finds
 * every language. Records are stepped by R; of each, min(R, 260) bytes are
 * read.
 */
#include "Engine/frame/config/gstr_language.h"

#include <cstdint>
#include <cstring>

#include "Engine/frame/base/gfile.h"
#include "Engine/frame/base/gstring.h"
#include "Engine/frame/base/gtext.h"
#include "Engine/frame/config/cfg.h"

namespace {

constexpr int32_t kHeaderBytes = 12;
constexpr int32_t kNoLanguage = -1;

struct PhraseTable {
    int32_t lLanguage;
    GCHAR aszEntry[GSTR_TABLE_ENTRIES][GSTR_ENTRY_UNITS];
};

PhraseTable s_stCurrent = {kNoLanguage, {}};
PhraseTable s_stByLanguage = {kNoLanguage, {}};

/* Closes a file when it goes out of scope. */
struct FileCloser {
    GFILE *f;
    ~FileCloser()
    {
        if (f) {
            Gfclose(f);
        }
    }
};

bool ReadI32(GFILE *f, int32_t *out)
{
    uint8_t b[4];
    if (Gfread(b, 4, f) != 4) {
        return false;
    }
    *out = (int32_t)((uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24);
    return true;
}

/* Loads language into table and records it as the table's language, even
 * when nothing could be read: a missing file is not tried again until
 * another language is asked for. */
void LoadInto(PhraseTable *table, int32_t language)
{
    GSTR_LoadString(language, table->aszEntry);
    table->lLanguage = language;
}

}  // namespace

void GSTR_LoadString(int32_t language, GCHAR (*table)[GSTR_ENTRY_UNITS])
{
    if (table == nullptr || language < 0) {
        return;
    }
    GCHAR path[GMAX_PATH];
    Gstrlcpy(path, CFG_GetResPath(), GMAX_PATH);
    if (Gstrlcat(path, GSTR(u"GLanguages.dat"), GMAX_PATH) != 0) {
        return;  // the name does not fit: no such file can be opened
    }
    FileCloser file{Gfopen(path, GSTR(u"rb"))};
    if (file.f == nullptr) {
        return;
    }
    int32_t unused = 0;
    int32_t count = 0;
    int32_t recordBytes = 0;
    if (!ReadI32(file.f, &unused) || !ReadI32(file.f, &count) || !ReadI32(file.f, &recordBytes)) {
        return;
    }
    if (count < 1 || recordBytes < 1) {
        return;
    }
    const int32_t kept = count < GSTR_TABLE_ENTRIES ? count : GSTR_TABLE_ENTRIES;
    const int32_t readBytes = recordBytes < GSTR_RECORD_BYTES ? recordBytes : GSTR_RECORD_BYTES;
    /* The language's first record; offsets beyond the 32-bit file range
     * cannot be in the file. */
    const int64_t start = kHeaderBytes + (int64_t)language * count * recordBytes;
    for (int32_t i = 0; i < kept; ++i) {
        const int64_t at = start + (int64_t)i * recordBytes;
        if (at > INT32_MAX || Gfseek(file.f, (int32_t)at, GFILE_SEEK_SET) != 0) {
            return;
        }
        char record[GSTR_RECORD_BYTES + 1];
        if (Gfread(record, readBytes, file.f) != readBytes) {
            return;  // a short read keeps the entries from here on as they were
        }
        record[readBytes] = 0;
        Gutf8towcs(table[i], GSTR_ENTRY_UNITS - 1, record);
    }
}

void GSTR_LanguageChanged(int32_t language)
{
    if (language != s_stCurrent.lLanguage) {
        LoadInto(&s_stCurrent, language);
    }
}

const GCHAR *GSTR_GetString(int32_t index)
{
    if (index < 0 || index > GSTR_LAST_INDEX) {
        return nullptr;
    }
    return s_stCurrent.aszEntry[index];
}

const GCHAR *GSTR_GetStringByLanguage(int32_t language, int32_t index)
{
    if (index < 0 || index > GSTR_LAST_INDEX) {
        return nullptr;
    }
    if (language != s_stByLanguage.lLanguage) {
        LoadInto(&s_stByLanguage, language);
    }
    return s_stByLanguage.aszEntry[index];
}

void GSTR_Reset(void)
{
    s_stCurrent.lLanguage = kNoLanguage;
    s_stByLanguage.lLanguage = kNoLanguage;
    std::memset(s_stCurrent.aszEntry, 0, sizeof(s_stCurrent.aszEntry));
    std::memset(s_stByLanguage.aszEntry, 0, sizeof(s_stByLanguage.aszEntry));
}
