/*
 * Engine file wrappers and log channels.
 *
 * Engine modules (and every map-data loader) open, read and write files only
 * through the Gf* functions, which take 16-bit paths and modes, convert them
 * to 8-bit (GBK) and sit directly on the standard library's buffered streams.
 * A path whose 8-bit form does not fit 259 bytes, or that holds a character
 * GBK cannot represent exactly, and a mode longer than 15 bytes, are refused
 * rather than cut or altered.
 */
#ifndef NAVI_ENGINE_GFILE_H
#define NAVI_ENGINE_GFILE_H

#include <stdarg.h>

#include "Engine/frame/api/gtypes.h"

GEXTERN_C_BEGIN

/* An open file: the standard library's stream, opaque to the engine. */
typedef void GFILE;

#define GFILE_SEEK_SET 0
#define GFILE_SEEK_CUR 1
#define GFILE_SEEK_END 2

/* Opens path with mode ("rb", "wb+", ...); NULL when it cannot (or the path or
 * mode is too long). */
GFILE *Gfopen(const GCHAR *path, const GCHAR *mode);
int32_t Gfclose(GFILE *f);
/* Bytes read / written. */
int32_t Gfread(void *buf, int32_t len, GFILE *f);
int32_t Gfwrite(const void *buf, int32_t len, GFILE *f);
/* 0 on success. */
int32_t Gfseek(GFILE *f, int32_t offset, int32_t whence);
int32_t Gftell(GFILE *f);
/* The file's length; the position is kept. */
int32_t Gflength(GFILE *f);
int32_t Gfflush(GFILE *f);
/* 1 at end of file, else 0. */
int32_t Gfeof(GFILE *f);
/* Reads one GBK line of at most size - 1 bytes into buf (size bytes) and
 * stores it there as 16-bit text (at most size / 2 - 1 units, line end
 * included). NULL at end of file or on error. */
GCHAR *Gfgets(GCHAR *buf, int32_t size, GFILE *f);
/* Clears buf[0], then reads one 8-bit line of at most size - 1 bytes. NULL at
 * end of file or on error. */
char *GfgetsA(char *buf, int32_t size, GFILE *f);
/* A read-only view of a whole file mapped into memory: its pages are read
 * from the page cache when first touched, so a reader that looks at a few
 * parts of a large file reads only those. For resources the engine only reads
 * and nothing rewrites while it runs (themes, pictures, fonts, voice packs),
 * held no longer than the read that needs them: a file that shrinks under a
 * mapping faults its reader. Files that can be rewritten while the engine
 * runs (online map data, user data) are read through Gfopen instead. */
typedef struct tagGFILEMAP {
    const uint8_t *data; /* NULL for an empty file */
    size_t size;
} tagGFILEMAP;
/* Maps the regular file at path; 0 on success, -1 when it cannot be opened,
 * is no regular file or cannot be mapped (view then empty). */
int32_t Gfmap(const GCHAR *path, tagGFILEMAP *view);
/* Releases a view of Gfmap and empties it; an empty view is ignored. */
void Gfunmap(tagGFILEMAP *view);
/* Creates one directory level (0755); always 1. */
int32_t Gmkdir(const GCHAR *path);
void file_GLeakCheck(int32_t x);

/* ---- Log channels -------------------------------------------------------- */

#define GLOG_CHANNELS 7

/* Sets a channel's log file to directory + name + "Log.txt" (once) and its
 * header texts; empties an existing log file. */
void log_SetLogInfo_(const GCHAR *directory, const GCHAR *name, const GCHAR *version, int32_t channel,
                     const GCHAR *buildDate, const GCHAR *buildTime);
void log_print_ane(const GCHAR *tag, const GCHAR *label, const GCHAR *format, ...);
void log_print_mid(const GCHAR *tag, const GCHAR *label, const GCHAR *format, ...);
void log_print_net(const GCHAR *tag, const GCHAR *label, const GCHAR *format, ...);
void log_print_ggi(const GCHAR *tag, const GCHAR *label, const GCHAR *format, ...);
void log_print_ggl(const GCHAR *tag, const GCHAR *label, const GCHAR *format, ...);
void log_print_bl(const GCHAR *tag, const GCHAR *label, const GCHAR *format, ...);
void log_print_gpi(const GCHAR *tag, const GCHAR *label, const GCHAR *format, ...);
void log_print(int32_t channel, const GCHAR *tag, const GCHAR *label, const GCHAR *format, va_list args);
void log_PrintHeader(int32_t channel);

GEXTERN_C_END

#endif
