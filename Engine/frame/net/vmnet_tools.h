/*
 * Tools shared by the network core and every online service: the transport
 * over the platform's HTTP functions (CNetCommTool), the lock object
 * (CLockTool), whole-buffer gzip and zlib routines, URL splitting, the MD5
 * digest, the text-conversion hooks through which request builders and
 * parsers convert between GBK, UTF-8 and UTF-16, the network library's
 * version text and debug log, and thin wrappers of the C library.
 *
 * The hooks are set once by the network core during start-up and read from
 * any thread afterwards.
 */
#ifndef NAVI_ENGINE_VMNET_TOOLS_H
#define NAVI_ENGINE_VMNET_TOOLS_H

#include <stdio.h>

#include "Engine/frame/api/gpi.h"
#include "Engine/frame/api/gtypes.h"

GEXTERN_C_BEGIN

/* ---- Compression ---------------------------------------------------------- */
/* Whole buffers in one call, with zlib's uncompress/compress argument order
 * (destination, destination length in and out, source, source length) and
 * zlib's result codes: Z_OK (0), Z_DATA_ERROR (-3) for a stream that is
 * damaged, ends early or asks for a dictionary, Z_BUF_ERROR (-5) when the
 * destination fills up first, Z_MEM_ERROR (-4). *destLen always receives the
 * bytes written. */

/* Inflates a gzip-wrapped stream (only gzip: a zlib stream is refused). */
int32_t uncompressEx(uint8_t *dest, unsigned long *destLen, const uint8_t *source, unsigned long sourceLen);
/* Deflates into a gzip wrapper at level (-1 default, 0-9). */
int32_t compress2Ex(uint8_t *dest, unsigned long *destLen, const uint8_t *source, unsigned long sourceLen,
                    int32_t level);
int32_t compressEx(uint8_t *dest, unsigned long *destLen, const uint8_t *source, unsigned long sourceLen);
/* Inflates a zlib-wrapped stream (the project configuration's layer). */
int32_t Config_uncompressEx(uint8_t *dest, unsigned long *destLen, const uint8_t *source,
                            unsigned long sourceLen);

/* ---- URLs ----------------------------------------------------------------- */

/* Capacity of ParseUrl's host output: up to 127 characters and a NUL. */
#define PARSEURL_HOST_SIZE 128
/* Longest port text ParseUrl accepts. */
#define PARSEURL_PORT_DIGITS 9

/* Splits "[scheme://]host:port[/path]". host holds PARSEURL_HOST_SIZE bytes
 * (a host of 128 characters or more leaves it unchanged); path (pathSize
 * bytes, may be null) receives the text from the first '/' after the port.
 * Returns 1, or 0 for a null or empty URL, a URL without a port, a port text
 * longer than 9 characters, or a path that does not fit. */
int32_t ParseUrl(const char *url, char *host, char *path, int32_t pathSize, int32_t *port);

/* ---- MD5 (RFC 1321) ------------------------------------------------------- */

typedef uint8_t md5_byte_t;
typedef uint32_t md5_word_t;

typedef struct md5_state_s {
    md5_word_t count[2]; /* message length in bits, low word first */
    md5_word_t abcd[4];  /* chaining words */
    md5_byte_t buf[64];  /* block being filled */
} md5_state_t;

void md5_init(md5_state_t *state);
void md5_append(md5_state_t *state, const md5_byte_t *data, int32_t nbytes);
void md5_finish(md5_state_t *state, md5_byte_t digest[16]);

/* MD5 of text (up to its NUL) as 32 lower-case hexadecimal digits and a NUL
 * in out (outSize >= 33). 1, or 0 when out is too small or an argument is null. */
int32_t pMD5fun(char *out, int32_t outSize, const char *text);
/* The services' request digest: the MD5 hook over the UTF-8 form of text
 * (through the to-UTF-8 hook when one is set; the text itself when that gives
 * an empty string or no hook is set), in upper case. 0 when no MD5 hook is
 * set, when the to-UTF-8 hook fails, or when the hook fails. The digest is
 * what the servers check and stays as they compute it; a shared secret that
 * goes into a signed text comes from VMNET_GetSigningSecret (vmnet_settings.h),
 * never from the program. */
int32_t MD5Func(char *out, int32_t outSize, const char *text);

/* ---- Text-conversion hooks ------------------------------------------------- */

/* A conversion into out (size bytes): returns out, or null when nothing came
 * out of it. */
typedef char *(*VMNET_CODETRANSFUN)(char *out, int32_t size, const char *text);
/* UTF-8 into 16-bit units (out holds size bytes): returns the units written. */
typedef int32_t (*VMNET_UTF8TOWCSFUN)(GCHAR *out, int32_t size, const char *text);
typedef int32_t (*VMNET_MD5FUN)(char *out, int32_t size, const char *text);

/* GBK to UTF-8. Null when the text gives no characters or the result does not
 * fit out whole. */
char *GbkToUtf8(char *out, int32_t size, const char *text);
/* UTF-8 to GBK. Null when the text gives no characters or the result does not
 * fit out whole. */
char *Utf8ToGbk(char *out, int32_t size, const char *text);
/* UTF-8 to 16-bit units; when the characters need more than size bytes, only
 * (size - 2) / 2 units are copied. Always terminated (size >= 2). Returns the
 * units copied. */
int32_t Utf8ToWcs(GCHAR *out, int32_t size, const char *text);

/* Sets the to-UTF-8 and to-GBK hooks (null clears them) and the UTF-8 to
 * 16-bit hook (only when not null). */
void VMNet_SetCodeTransFunc(VMNET_CODETRANSFUN toUtf8, VMNET_CODETRANSFUN toGbk, VMNET_UTF8TOWCSFUN utf8ToWcs);
void VMNet_SetMD5Func(VMNET_MD5FUN md5);
VMNET_CODETRANSFUN VMNet_GetCodeTransToUtf8(void);
VMNET_CODETRANSFUN VMNet_GetCodeTransToGbk(void);
VMNET_UTF8TOWCSFUN VMNet_GetCodeTransUtf8ToWcs(void);
VMNET_MD5FUN VMNet_GetMD5Func(void);

/* ---- Version, logs, numbers ----------------------------------------------- */

/* "V7.1.0000.0026". */
const char *VMNetParseGetVersion(void);
/* id 0: debug log on (value points to a non-zero int32) or off; 1.
 * id 1: log file path (value: a text of at most 259 bytes); 1 when the file
 * can be opened for appending, else 0 (the path is dropped). Others: 1. */
int32_t VMNetParseSetParam(int32_t id, const void *value);
/* Appends a time-stamped line to the debug log, only while it is on. */
void PlatFormLog(const char *format, ...) __attribute__((format(printf, 1, 2)));
/* Logging hooks that do nothing. */
void GNNLog(const char *format, ...);
void GNNLogW(const GCHAR *format, ...);
void GNNRetLog(int32_t result);
void SetLogInfo(const char *info);
/* Writes 0 to both. */
void GetMemoryInfo(int32_t *used, int32_t *peak);

/* Room for any 64-bit value: sign, 19 digits and a NUL. */
#define MYITOA64_SIZE 21
/* Decimal text of value into buffer (size bytes); returns buffer, or null
 * when it does not fit. */
char *Myitoa64(int64_t value, char *buffer, int32_t size);

/* ---- Thin wrappers -------------------------------------------------------- */

void *vmnet_calloc(size_t count, size_t size);
void *vmnet_malloc(size_t size);
void *vmnet_realloc(void *p, size_t size);
void vmnet_free(void *p);
void *VMNet_malloc(size_t size); /* engine heap (Gmalloc) */
void VMNet_free(void *p);
void *Gcalloc(size_t count, size_t size);
void *Grealloc(void *p, size_t size);
void *vmnet_memset(void *dst, int32_t value, size_t size);
void *vmnet_memcpy(void *dst, const void *src, size_t size);
/* A C-allocator copy of a 16-bit text, or null. */
GCHAR *vmnet_wcsdup(const GCHAR *text);
FILE *vmnet_fopen(const char *path, const char *mode);
size_t vmnet_fread(void *buffer, size_t size, size_t count, FILE *file);
size_t vmnet_fwrite(const void *buffer, size_t size, size_t count, FILE *file);
int32_t vmnet_fseek(FILE *file, long offset, int32_t origin);
long vmnet_ftell(FILE *file);
int32_t vmnet_fclose(FILE *file);
int32_t vmnet_fflush(FILE *file);
int32_t vmnet_printf(const char *format, ...) __attribute__((format(printf, 1, 2)));
int32_t vmnet_fprintf(FILE *file, const char *format, ...) __attribute__((format(printf, 2, 3)));
/* These do nothing and return 0 (the network library keeps no files of its own). */
int32_t vmnet_feof(FILE *file);
int32_t vmnet_mkdir(const char *path);
int32_t vmnet_file_exist(const char *path);
int32_t vmnet_file_delete(const char *path);
int32_t vmnet_getFileUnderDir(const char *folder, void *list);
void vmnet_clearerr(FILE *file);

GEXTERN_C_END

#ifdef __cplusplus

#include <cstddef>
#include <vector>

namespace navi::vmnet {

/* Inflates one whole stream (windowBits 15: zlib wrapper, 31: gzip) into out,
 * which starts at initialSize bytes and doubles while the stream needs more, up
 * to maxSize. Z_OK only when the stream ended and its check value matched
 * (zlib verifies it at the end); *consumed then receives the input bytes the
 * stream took, so that a caller can judge what follows it. Z_DATA_ERROR for a
 * damaged or unfinished stream (or one that asks for a dictionary),
 * Z_BUF_ERROR when maxSize is not enough, Z_MEM_ERROR. out is resized to the
 * bytes written. */
int32_t inflateWhole(const uint8_t *source, std::size_t sourceLen, int windowBits, std::size_t initialSize,
                     std::size_t maxSize, std::vector<uint8_t> &out, std::size_t *consumed);

}  // namespace navi::vmnet

/* The transport every online service sends through. */
class I_NetCommTool {
public:
    virtual ~I_NetCommTool() = default;
    /* Stops the request of a task id. */
    virtual int32_t StopRequest(int32_t taskId, bool flag) = 0;
    virtual int32_t UdpDataRequest(char *host, char *data, int32_t length, int32_t port, int32_t taskId) = 0;
    virtual int32_t HttpDataRequestGET(const char *url, int32_t timeoutSeconds, int32_t taskId,
                                       const char *headers) = 0;
    virtual int32_t HttpDataRequestPOST(const char *url, const char *body, int32_t bodyLength,
                                        int32_t timeoutSeconds, int32_t taskId, const char *headers) = 0;
    virtual void SetResultCallback(GPI_NETRESULTCB callback) = 0;
    virtual int32_t GetHttpHeaders(void *request, const char *name, const char *value) = 0;
    virtual int32_t GetHttpHeaderStatusCode(void *request, const char *headers) = 0;
    virtual int32_t GetNetworkDevStatus() = 0;
};

/* Each operation forwards to the platform's HTTP function of the same name;
 * the destructor releases the platform's network (GPI_NetUnInit). */
class CNetCommTool final : public I_NetCommTool {
public:
    CNetCommTool() = default;
    ~CNetCommTool() override;
    CNetCommTool(const CNetCommTool &) = delete;
    CNetCommTool &operator=(const CNetCommTool &) = delete;

    int32_t StopRequest(int32_t taskId, bool flag) override;
    int32_t UdpDataRequest(char *host, char *data, int32_t length, int32_t port, int32_t taskId) override;
    int32_t HttpDataRequestGET(const char *url, int32_t timeoutSeconds, int32_t taskId,
                               const char *headers) override;
    int32_t HttpDataRequestPOST(const char *url, const char *body, int32_t bodyLength, int32_t timeoutSeconds,
                                int32_t taskId, const char *headers) override;
    void SetResultCallback(GPI_NETRESULTCB callback) override;
    int32_t GetHttpHeaders(void *request, const char *name, const char *value) override;
    int32_t GetHttpHeaderStatusCode(void *request, const char *headers) override;
    /* -1: no device state is known. */
    int32_t GetNetworkDevStatus() override;
};

/* The lock the services guard their shared results with. */
class I_LockTool {
public:
    virtual ~I_LockTool() = default;
    virtual int32_t Init() = 0;
    virtual void Lock() = 0;
    virtual void UnLock() = 0;
    virtual void Release() = 0;
};

/* A platform lock: Init creates it (0), Lock/UnLock do nothing without one,
 * Release and the destructor destroy it. */
class CLockTool final : public I_LockTool {
public:
    CLockTool() = default;
    ~CLockTool() override;
    CLockTool(const CLockTool &) = delete;
    CLockTool &operator=(const CLockTool &) = delete;

    int32_t Init() override;
    void Lock() override;
    void UnLock() override;
    void Release() override;
    bool IsCreated() const { return m_hLock != nullptr; }

private:
    GHANDLE m_hLock = nullptr;
};

/* Holds a lock tool for a scope; a null tool is ignored. */
class CLockToolGuard {
public:
    explicit CLockToolGuard(I_LockTool *lock) : lock_(lock)
    {
        if (lock_ != nullptr) {
            lock_->Lock();
        }
    }
    ~CLockToolGuard()
    {
        if (lock_ != nullptr) {
            lock_->UnLock();
        }
    }
    CLockToolGuard(const CLockToolGuard &) = delete;
    CLockToolGuard &operator=(const CLockToolGuard &) = delete;

private:
    I_LockTool *lock_;
};

#endif

#endif
