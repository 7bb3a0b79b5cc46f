/*
 * XML parser and file accessor.
 *
 * A small non-validating DOM parser (the Pxn* functions) and an accessor that
 * navigates its trees through a table of twelve operations with a compact path
 * language. The engine reads server replies (project configuration, traffic
 * boards, user POI, online POI search, weather, bus routes) and the favourites
 * files with it.
 *
 * The parser is lenient: it keeps going over unclosed elements, knows no
 * entities and no namespaces, and keeps attribute values exactly as written,
 * quotes included. Everything it reads comes from outside and is bounded:
 *
 *   - input is read only up to its length (and its first NUL), never past;
 *   - nesting deeper than PXN_MAX_DEPTH fails with PXN_ERR_TOO_DEEP rather
 *     than recursing without bound;
 *   - an allocation that fails, heap or arena, fails the whole parse with
 *     PXN_ERR_NO_MEMORY; a tree is never left with holes in it;
 *   - names match exactly everywhere (the parser's end tags, PxnFindElement,
 *     PxnFindAttribute and the accessor): "url" does not find "urlBak".
 *
 * Memory. A tree is built either from the heap, node by node, or inside one
 * sequential arena taken from the heap for the parse and dropped as a whole
 * when the root is deleted (tagPXNMEMORY). The three accessor copies differ
 * only in that choice and in their search slots:
 *
 *   copy 1  Often_*  favourites files     arena of PXN_ARENA_SIZE bytes
 *   copy 2  Rds*     bus route service    heap
 *   copy 3  (plain)  configuration, traffic boards, user POI, POI search,
 *                    weather replies      heap
 *
 * Not thread-safe: g_Results and the search slots are unlocked module state;
 * each copy is used from one thread at a time.
 */
#ifndef NAVI_ENGINE_GXML_H
#define NAVI_ENGINE_GXML_H

#include "Engine/frame/api/gtypes.h"

GEXTERN_C_BEGIN

/* ---- Constants ----------------------------------------------------------- */

/* Entry types of an element's entry array. */
#define PXN_TYPE_EMPTY 0
#define PXN_TYPE_ATTRIBUTE 1
#define PXN_TYPE_ELEMENT 2
#define PXN_TYPE_TEXT 3
#define PXN_TYPE_CLEAR 4

/* Error codes (PxnGetError gives their messages). The parser sets 3 to 7,
 * 10 and 11; 1, 2, 8 and 9 exist for callers' own checks. */
#define PXN_ERR_NONE 0
#define PXN_ERR_NO_DATA 1
#define PXN_ERR_FIRST_NOT_START_TAG 2
#define PXN_ERR_MISSING_START_NAME 3
#define PXN_ERR_MISSING_END_NAME 4
#define PXN_ERR_UNMATCHED_QUOTE 5
#define PXN_ERR_UNMATCHED_END_TAG 6
#define PXN_ERR_UNEXPECTED_TOKEN 7
#define PXN_ERR_INVALID_TAG 8
#define PXN_ERR_NO_ELEMENTS 9
#define PXN_ERR_TOO_DEEP 10
#define PXN_ERR_NO_MEMORY 11

/* Token types of PxnGetNextToken. */
#define PXN_TOKEN_TEXT 0
#define PXN_TOKEN_QUOTED 1
#define PXN_TOKEN_TAG_START 2     /* "<"  */
#define PXN_TOKEN_END_TAG_START 3 /* "</" */
#define PXN_TOKEN_TAG_CLOSE 4     /* ">"  */
#define PXN_TOKEN_EQUALS 5        /* "="  */
#define PXN_TOKEN_DECL_START 6    /* "<?" */
#define PXN_TOKEN_SHORT_CLOSE 7   /* "/>" */
#define PXN_TOKEN_CLEAR 8         /* opening string of a clear tag */
#define PXN_TOKEN_END 9           /* end of input, or an error */

/* Entries by which the parser grows an element's entry array at least; it
 * grows by the array's size when that is larger, so that a wide element costs
 * linear time and memory (arena trees leave every old array behind). */
#define PXN_GROW_STEP 5
/* Deepest element nesting the parser accepts (the document root is depth 0). */
#define PXN_MAX_DEPTH 256
/* Arena of the favourites copy, taken from the heap for each parse. */
#define PXN_ARENA_SIZE 768000u
/* Search slots per accessor copy; handles are PXN_HANDLE_BASE + slot index. */
#define PXN_SEARCH_SLOTS 15
#define PXN_HANDLE_BASE 1000

/* Memory strategies of a tree. */
#define PXN_MEM_HEAP 0
#define PXN_MEM_ARENA 1

/* ---- Records ------------------------------------------------------------- */

/* A clear tag: content between open and close is kept verbatim. */
typedef struct tagPXNCLEARTAG {
    const char *pszOpen;
    const char *pszClose;
} tagPXNCLEARTAG;

/* Records keep an internal nFlags word last. Records that the parser makes
 * hold their strings (and an element its first few entries) in the same
 * block as the record (PXN_RECORD_INLINE_*), so one allocation serves each;
 * records made by the PxnAdd* functions own separate strings. Replace a
 * string only in records you built. */
#define PXN_RECORD_INLINE_STRINGS 1
#define PXN_RECORD_INLINE_NODES 2

typedef struct tagPXNATTRIBUTE {
    char *pszName;
    char *pszValue; /* as written, quotes included; NULL for a bare name */
    int32_t nFlags;
} tagPXNATTRIBUTE;

typedef struct tagPXNTEXT {
    char *pszValue;
    int32_t nFlags;
} tagPXNTEXT;

typedef struct tagPXNCLEAR {
    const char *pszOpen;  /* into the clear-tag table, not owned */
    const char *pszClose; /* into the clear-tag table, not owned */
    char *pszValue;       /* content between them; NULL when empty */
    int32_t nFlags;
} tagPXNCLEAR;

struct tagPXNELEMENT;

/* One entry of an element. nFlags is internal (PXN_NODE_IN_ARENA marks a
 * record that lives in an arena and is never freed on its own). */
typedef struct tagPXNNODE {
    int32_t nType;
    int32_t nFlags;
    union {
        void *pData;
        tagPXNATTRIBUTE *pstAttribute;
        struct tagPXNELEMENT *pstElement;
        tagPXNTEXT *pstText;
        tagPXNCLEAR *pstClear;
    } u;
} tagPXNNODE;

#define PXN_NODE_IN_ARENA 1

struct tagPXNARENA;

typedef struct tagPXNELEMENT {
    char *pszName;              /* NULL for the document root */
    int32_t nNodeCount;         /* entries in use */
    int32_t nNodeMax;           /* capacity of pstNodes */
    int32_t bDeclaration;       /* 1 when opened with "<?" */
    int32_t nFlags;             /* PXN_RECORD_INLINE_* (internal) */
    tagPXNNODE *pstNodes;
    struct tagPXNELEMENT *pstParent;
    struct tagPXNARENA *pstArena; /* the tree's arena; NULL for heap trees */
} tagPXNELEMENT;

/* Result of a parse: error code and, on error, the line and column (from 1)
 * where parsing stopped. */
typedef struct tagPXNRESULTS {
    int32_t nError;
    int32_t nLine;
    int32_t nColumn;
} tagPXNRESULTS;

/* How a parse takes its memory. nArenaSize is the arena's size in bytes for
 * PXN_MEM_ARENA (0 means PXN_ARENA_SIZE) and is ignored for the heap. */
typedef struct tagPXNMEMORY {
    int32_t nKind;
    uint32_t nArenaSize;
} tagPXNMEMORY;

/* State of one parse. The input is never modified; nLength bounds every read. */
typedef struct tagPXNSTATE {
    const char *pszText;
    size_t nLength;          /* bytes of input, up to the first NUL */
    size_t nIndex;           /* current position */
    int32_t nError;
    const char *pEndTag;     /* pending end tag handed up to the callers */
    uint32_t nEndTagLength;
    const char *pNewElement; /* pending start tag that closed its namesake */
    uint32_t nNewElementLength;
    int32_t bNewElementDeclaration;
    int32_t bFirstCall;      /* the next PxnParseXMLElement starts outside a tag */
    const tagPXNCLEARTAG *pstClearTags;
    uint32_t nDepth;
    struct tagPXNARENA *pstArena; /* NULL: heap */
} tagPXNSTATE;

/* ---- Parser -------------------------------------------------------------- */

/* Parses the NUL-terminated text into a new heap tree and returns its root, or
 * NULL on error (text NULL gives NULL and PXN_ERR_NO_DATA). results, when
 * given, receives the error code and, on error, line and column; on success
 * line and column are 0. The caller deletes the tree with PxnDeleteRoot. */
tagPXNELEMENT *PxnParseXML(const char *text, tagPXNRESULTS *results);
/* The same over at most length bytes of text (reading stops earlier at a NUL),
 * with the memory strategy given (NULL: heap). An arena that runs out fails
 * the parse with PXN_ERR_NO_MEMORY. */
tagPXNELEMENT *PxnParseXMLEx(const char *text, size_t length, const tagPXNMEMORY *memory,
                             tagPXNRESULTS *results);

/* The element parser: parses the content of element (or, after the first call,
 * the rest of its start tag first) and returns 1 to let the caller go on, 0 to
 * stop (end of input or state->nError set). */
int32_t PxnParseXMLElement(tagPXNSTATE *state, tagPXNELEMENT *element);
/* The tokenizer: skips white space and returns the start of the next token,
 * its length and type; for PXN_TOKEN_CLEAR also the clear-tag entry (clearTag
 * may be NULL). The position moves past the token. An unmatched quote sets
 * PXN_ERR_UNMATCHED_QUOTE and gives PXN_TOKEN_END. */
const char *PxnGetNextToken(tagPXNSTATE *state, uint32_t *length, int32_t *type,
                            const tagPXNCLEARTAG **clearTag);
/* Adds a clear entry with the content up to clearTag's closing string and
 * moves past it; 1, or 0 with PXN_ERR_UNMATCHED_END_TAG when the closing
 * string is missing (or PXN_ERR_NO_MEMORY). */
int32_t PxnParseClearTag(tagPXNSTATE *state, tagPXNELEMENT *element, const tagPXNCLEARTAG *clearTag);

/* Message of an error code ("Unknown" for codes it does not know). */
const char *PxnGetError(int32_t code);

/* ---- Walking and finding ------------------------------------------------- */

/* Entry at *index, advancing it; NULL at the end (or for NULL arguments). */
tagPXNNODE *PxnEnumNodes(const tagPXNELEMENT *element, int32_t *index);
/* Next child element (attribute) from *index on, skipping other entries;
 * *index moves past it. NULL at the end. */
tagPXNELEMENT *PxnEnumElements(const tagPXNELEMENT *element, int32_t *index);
tagPXNATTRIBUTE *PxnEnumAttributes(const tagPXNELEMENT *element, int32_t *index);
/* Follows a "/"-separated path of child element names (exact match at each
 * step, first match taken); NULL when a step fails or the path is empty. */
tagPXNELEMENT *PxnFindElement(const tagPXNELEMENT *element, const char *path);
/* The same, creating each missing element at the end of the entries (heap
 * trees only); returns the last element, NULL on failure. */
tagPXNELEMENT *PxnCreateElements(tagPXNELEMENT *element, const char *path);
/* First attribute whose name equals name exactly, or NULL. */
tagPXNATTRIBUTE *PxnFindAttribute(const tagPXNELEMENT *element, const char *name);

/* ---- Building and writing (heap trees) ----------------------------------- */

/* Each appends one entry, growing the array by growth entries (at least 1)
 * when full, and takes ownership of the heap strings passed in (Gmalloc'd, not
 * copied). NULL on failure (allocation, or an arena tree, whose memory cannot
 * take heap strings); the strings then stay the caller's. */
tagPXNELEMENT *PxnAddElement(tagPXNELEMENT *element, char *name, int32_t declaration, int32_t growth);
tagPXNATTRIBUTE *PxnAddAttribute(tagPXNELEMENT *element, char *name, char *value, int32_t growth);
tagPXNTEXT *PxnAddText(tagPXNELEMENT *element, char *value, int32_t growth);
tagPXNCLEAR *PxnAddClear(tagPXNELEMENT *element, char *content, const tagPXNCLEARTAG *clearTag,
                         int32_t growth);
tagPXNCLEAR *PxnAddCData(tagPXNELEMENT *element, char *content, int32_t growth);

/* Writes element and its subtree as text into a new heap string (the caller
 * frees it with Gfree) and stores its length; formatted output indents with
 * one TAB per level and ends lines with LF. An element without a name writes
 * only its entries. NULL on failure. */
char *PxnCreateXMLString(const tagPXNELEMENT *element, int32_t formatted, size_t *length);

/* ---- Creating and deleting ----------------------------------------------- */

/* A new empty heap root, or NULL. */
tagPXNELEMENT *PxnCreateRoot(void);
/* Clears element and sets its parent, name (owned) and declaration flag. */
void PxnInitElement(tagPXNELEMENT *element, tagPXNELEMENT *parent, char *name, int32_t declaration);
/* Frees a whole tree: node by node for a heap tree, the arena at once for an
 * arena tree. NULL is ignored. */
void PxnDeleteRoot(tagPXNELEMENT *root);
/* Frees element's entries and name, not the element record. */
void PxnDeleteElement(tagPXNELEMENT *element);
/* Frees one entry's record and strings (recursively for an element) and sets
 * its type to PXN_TYPE_EMPTY. */
void PxnDeleteNode(tagPXNNODE *node);
/* Free the strings of one record (heap records only). */
void PxnDeleteAttribute(tagPXNATTRIBUTE *attribute);
void PxnDeleteText(tagPXNTEXT *text);
void PxnDeleteClear(tagPXNCLEAR *clear);

/* ---- Small tools --------------------------------------------------------- */

/* Heap copy of length bytes of text (0: the whole text), or NULL. */
char *PxnStrdup(const char *text, size_t length);
/* Current character, advancing unless it is the end (0). */
char PxnGetNextChar(tagPXNSTATE *state);
/* Skips white space (TAB, LF, CR, space); returns the next character and
 * advances past it; 0 at the end. */
char PxnFindNonWhiteSpace(tagPXNSTATE *state);
/* Moves *index back over white space before it in text. */
void PxnFindEndOfText(const char *text, size_t *index);
/* Line (1 + LFs before length) and column (bytes since the last LF + 1). */
void PxnCountLinesAndColumns(const char *text, size_t length, tagPXNRESULTS *results);
/* The clear-tag table in matching order, ended by an entry of NULLs:
 * "<![CDATA[" "]]>", "<PRE>" "</PRE>", "<Script>" "</Script>", "<!--" "-->",
 * "<!DOCTYPE" ">". Matching is case-sensitive. */
const tagPXNCLEARTAG *PxnGetClearTags(void);
/* A zeroed heap array of count entries, or NULL. */
tagPXNNODE *PxnAllocNodes(int32_t count);
/* Moves element's entries into nodes (capacity entries, from PxnAllocNodes,
 * heap trees only), clearing the old slots and freeing the old array; 1, or 0
 * when nodes is too small. */
int32_t PxnAttachNodes(tagPXNELEMENT *element, tagPXNNODE *nodes, int32_t capacity);
/* Moves count entries from src to dst and clears the source slots. */
void PxnAttributeAttach(tagPXNNODE *dst, tagPXNNODE *src, int32_t count);

/* ---- Accessor ------------------------------------------------------------ */

/* The accessor record: the tree, the cached root-element entry, and a text
 * buffer that belongs to the caller's loading step (copies 2 and 3 free it
 * with Gfree on release, copy 1 only forgets it). */
typedef struct tagXMLFILEACCESSOR {
    tagPXNELEMENT *pstTree;
    tagPXNNODE *pstRootEntry;
    char *pszText;
} tagXMLFILEACCESSOR;

/* Entry kinds of FindChildNodeEx. */
#define XML_KIND_ATTRIBUTE PXN_TYPE_ATTRIBUTE
#define XML_KIND_ELEMENT PXN_TYPE_ELEMENT

/* The twelve operations, in table order. Names match exactly. */
typedef struct tagXMLFILEACCESSOROPS {
    /* Parses text into the accessor's tree (replacing any earlier tree), errors
     * going to g_Results; length bounds the input (0 or less: up to the NUL).
     * 1 when a tree was made, else 0. */
    int32_t (*Load)(const char *text, int32_t length, tagXMLFILEACCESSOR *accessor);
    /* The declaration element (first entry of the tree, opened with "<?"):
     * copies the values of its "version" and "encoding" attributes, as
     * stored, into the buffers given (capacity in bytes, terminator included).
     * Returns the element when its last attribute has a name and a value and
     * every copied value fitted; else NULL (a value that does not fit leaves
     * its buffer empty). */
    tagPXNELEMENT *(*GetFileHead)(char *version, int32_t versionSize, char *encoding, int32_t encodingSize,
                                  tagXMLFILEACCESSOR *accessor);
    /* The document element called name: the cached one, or the element child
     * of that name of the declaration element (which holds the whole
     * document), which is then cached. NULL without a declaration that has an
     * attribute with a value. */
    tagPXNELEMENT *(*GetRootElem)(const char *name, tagXMLFILEACCESSOR *accessor);
    /* Starts a scan of parent's child elements called name in a free search
     * slot and returns the first one's entry, storing the slot's handle; NULL
     * (slot freed) when there is none, no free slot, or name is NULL. */
    tagPXNNODE *(*FindFirstNode)(const char *name, tagPXNELEMENT *parent, int32_t *handle);
    /* The next match of a scan; NULL at the end, which frees the slot. */
    tagPXNNODE *(*FindNextNode)(int32_t handle);
    /* Follows a path program, one const char * argument per letter:
     *   r  the document element by name (ignored once one is selected)
     *   n  a child element by name
     *   a  an attribute by name (ends the walk)
     *   t  a child element by name whose first entry, a text, is the result
     * Other characters (such as "%") are skipped and take no argument. Each
     * step follows FindChildNodeEx. Returns the last entry reached, or NULL. */
    tagPXNNODE *(*FindTreeNode)(tagXMLFILEACCESSOR *accessor, const char *program, ...);
    /* First attribute or element entry called name; NULL name: the first entry. */
    tagPXNNODE *(*FindChildNode)(const char *name, tagPXNELEMENT *element);
    /* The first attribute or element entry called name decides: it is
     * returned when it is of kind (XML_KIND_*), else NULL. NULL name: the
     * first entry, when it is of kind. */
    tagPXNNODE *(*FindChildNodeEx)(const char *name, int32_t kind, tagPXNELEMENT *element);
    /* First attribute entry called name; NULL name: the first entry. */
    tagPXNNODE *(*FindChildAttribute)(const char *name, tagPXNELEMENT *element);
    /* Entry at index, or NULL. */
    tagPXNNODE *(*GetChildNodeAt)(tagPXNELEMENT *element, int32_t index);
    /* Copies the message of the last error into buffer (size bytes, cut to
     * fit and terminated); returns the code. */
    int32_t (*GetLastError)(char *buffer, int32_t size);
    /* Sets the last error code to 0. */
    void (*ClearLastError)(void);
} tagXMLFILEACCESSOROPS;

/* Results of the last Load of any copy. */
extern tagPXNRESULTS g_Results;

/* Fill ops, clear the accessor and g_Results; 1, or 0 for NULL arguments. */
int32_t InitXmlFileAccessor(tagXMLFILEACCESSOROPS *ops, tagXMLFILEACCESSOR *accessor);
int32_t Often_InitXmlFileAccessor(tagXMLFILEACCESSOROPS *ops, tagXMLFILEACCESSOR *accessor);
int32_t RdsInitXmlFileAccessor(tagXMLFILEACCESSOROPS *ops, tagXMLFILEACCESSOR *accessor);
/* Delete the tree, clear the accessor (copies 2 and 3 also free its text),
 * and free every search slot of the copy. */
void ReleaseXmlFileAccessor(tagXMLFILEACCESSOR *accessor);
void Often_ReleaseXmlFileAccessor(tagXMLFILEACCESSOR *accessor);
void RdsReleaseXmlFileAccessor(tagXMLFILEACCESSOR *accessor);

/* ---- Parser tables of copies 1 and 2 ------------------------------------- */

typedef struct tagPXNXMLOPER {
    void (*DeleteRoot)(tagPXNELEMENT *root);
    const char *(*GetError)(int32_t code);
    tagPXNELEMENT *(*ParseXML)(const char *text, tagPXNRESULTS *results);
    tagPXNNODE *(*EnumNodes)(const tagPXNELEMENT *element, int32_t *index);
} tagPXNXMLOPER;

/* Copy 1: parse into an arena of PXN_ARENA_SIZE bytes. */
int32_t MTR_InitPxnXmlParser(tagPXNXMLOPER *oper);
/* Copy 2: heap trees. RdsInitXmlFileAccessor fills g_PxnXmlOper with it. */
int32_t Rds_InitPxnXmlParser(tagPXNXMLOPER *oper);
extern tagPXNXMLOPER g_PxnXmlOper;
tagPXNNODE *Rds_PxnEnumNodes(const tagPXNELEMENT *element, int32_t *index);

/* When the 8-bit text ends with the GBK word for "station" (0xD5 0xBE),
 * copies the text without it into out (capacity bytes, terminated) and
 * returns 1; else (or when it does not fit) 0. */
int32_t StringIsZhan(const char *text, char *out, int32_t capacity);

GEXTERN_C_END

#endif
