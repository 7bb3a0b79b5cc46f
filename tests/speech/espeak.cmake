# espeak-ng behind the synthesis driver's seam: real speech into the prompt
# wave file, and the markup it must not read aloud.
navi_add_test(test_speech_espeak
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_tts_espeak.cpp
  DEPS navi_tts_espeak)

# The stand-in's 22,050 -> 16,000 Hz resampler against speexdsp's at its
# best quality, on a sweep and on espeak-ng's own speech.
find_package(PkgConfig REQUIRED)
pkg_check_modules(NAVI_TEST_SPEEXDSP QUIET IMPORTED_TARGET speexdsp)
if(NOT TARGET PkgConfig::NAVI_TEST_SPEEXDSP)
  message(FATAL_ERROR "The espeak-ng stand-in's tests need speexdsp: install the Debian package "
                      "libspeexdsp-dev (scripts/install-deps.sh), or configure with -DNAVI_WITH_ESPEAK=OFF")
endif()
navi_add_test(test_speech_resample
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_resample_16k.cpp
  DEPS navi_tts_espeak PkgConfig::NAVI_TEST_SPEEXDSP)
