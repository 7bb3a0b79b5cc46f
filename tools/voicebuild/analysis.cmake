# Speech analysis of the voice trainer and the espeak-ng aligner (included by
# tools/voicebuild/CMakeLists.txt).
#
# navi_voiceanalysis: resampling to 16 kHz, 5 ms frames, autocorrelation
# pitch, order-24 LPC and line-spectral frequencies, frame gains, the reader
# of the aligner's times file, the mapping of its events to the voice's units
# and the five-state segmentation. It does not link espeak-ng.
navi_add_library(navi_voiceanalysis
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/analysis.cpp
  DEPS navi_speech_data navi_platform)

# voicebuild-align speaks a text with espeak-ng and writes its samples and
# phoneme event times. espeak-ng is GPL-3.0: the aligner is a program of its
# own, run as a separate process by the trainer; no library of the product,
# nor navi_voiceanalysis, links it. It is built whenever the library is
# found (espeak.cmake), whatever NAVI_WITH_ESPEAK says (that option is the
# speech stand-in's).
include(${CMAKE_CURRENT_LIST_DIR}/espeak.cmake)
if(NAVI_VOICEBUILD_ESPEAK)
  add_executable(voicebuild-align ${CMAKE_CURRENT_LIST_DIR}/aligner/main.cpp)
  target_link_libraries(voicebuild-align PRIVATE navi_options ${NAVI_VOICEBUILD_ESPEAK})
  target_include_directories(voicebuild-align PRIVATE ${PROJECT_SOURCE_DIR})
else()
  message(STATUS "espeak-ng not found (Debian package libespeak-ng-dev): voicebuild-align is not built, "
                 "the voice cannot be trained and the packs carry the authored voice")
endif()
