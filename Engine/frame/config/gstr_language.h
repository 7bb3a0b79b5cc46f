/*
 * Localised engine phrases (GSTR_*): the fixed phrases from which guidance,
 * road, bus and traffic texts are composed, once per interface language, read
 * from GLanguages.dat in the resource folder.
 *
 * One table follows the engine's language (parameter G_SYS_LANGUAGE; the
 * configuration calls GSTR_LanguageChanged when it is set or applied at
 * start-up); a second table serves callers that ask for a phrase in a
 * language of their own. Returned pointers stay valid until the next load
 * into the same table.
 */
#ifndef NAVI_ENGINE_GSTR_LANGUAGE_H
#define NAVI_ENGINE_GSTR_LANGUAGE_H

#include "Engine/frame/api/gtypes.h"

GEXTERN_C_BEGIN

/* Phrases the engine asks for: indices 0..GSTR_LAST_INDEX. */
#define GSTR_LAST_INDEX 161
/* The phrase of a road or place without a name. */
#define GSTR_NO_NAME 39
/* Entries of a table and units of an entry (terminator included). */
#define GSTR_TABLE_ENTRIES 500
#define GSTR_ENTRY_UNITS 128
/* Bytes of one phrase record in GLanguages.dat (UTF-8, NUL-terminated). */
#define GSTR_RECORD_BYTES 260

/* Loads the language into the current table when it is not the one held. */
void GSTR_LanguageChanged(int32_t language);
/* The phrase in the current language; null for an index outside 0..161. */
const GCHAR *GSTR_GetString(int32_t index);
/* The phrase in the given language (second table, loaded when it holds
 * another language); null for an index outside 0..161. */
const GCHAR *GSTR_GetStringByLanguage(int32_t language, int32_t index);
/* Fills table (GSTR_TABLE_ENTRIES entries of GSTR_ENTRY_UNITS units) with the
 * language's phrases; entries the file does not give are left as they were. */
void GSTR_LoadString(int32_t language, GCHAR (*table)[GSTR_ENTRY_UNITS]);
/* Forgets both tables (emptied, no language held), so that the next request
 * reads the file again; called when the configuration is unloaded. */
void GSTR_Reset(void);

GEXTERN_C_END

#endif
