# espeak-ng behind the synthesis driver's seam (NAVI_WITH_ESPEAK only): the
# speech of the test and benchmark builds. espeak-ng is GPL; nothing of the
# engine links this library, programs reach it through the host's choice of
# speech function.
find_package(PkgConfig REQUIRED)
pkg_check_modules(NAVI_ESPEAK QUIET IMPORTED_TARGET espeak-ng)
if(NOT TARGET PkgConfig::NAVI_ESPEAK)
  message(FATAL_ERROR "NAVI_WITH_ESPEAK needs espeak-ng: install the Debian package libespeak-ng-dev "
                      "(scripts/install-deps.sh), or configure with -DNAVI_WITH_ESPEAK=OFF")
endif()

# ICU converts GBK prompts to the UTF-8 espeak-ng reads; the wave head's
# layout comes from platform/audio/wave_reader.h (constants only).
navi_add_library(navi_tts_espeak
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/espeak_tts.cpp
    ${CMAKE_CURRENT_LIST_DIR}/resample_16k.cpp
  DEPS PkgConfig::NAVI_ESPEAK ICU::uc)
