/*
 * Engine file wrappers: engine modules reach files only through these.
 */
#ifndef NAVI_ENGINE_GFILE_H
#define NAVI_ENGINE_GFILE_H

#include "Engine/frame/api/gtypes.h"

GEXTERN_C_BEGIN

/* Creates one directory level; always 1. */
int32_t Gmkdir(const GCHAR *path);
void file_GLeakCheck(int32_t x);

GEXTERN_C_END

#endif
