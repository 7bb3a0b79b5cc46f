# Whether espeak-ng's library is here for the voice builder's aligner
# (voicebuild-align): NAVI_VOICEBUILD_ESPEAK names what to link, empty when
# it is missing. Included by tools/CMakeLists.txt before the voice packs are
# set up (tools/irf decides from it how the voice is built) and by
# analysis.cmake, which builds the aligner.
include_guard(GLOBAL)
find_package(PkgConfig QUIET)
set(NAVI_VOICEBUILD_ESPEAK "")
if(PkgConfig_FOUND)
  pkg_check_modules(NAVI_VOICEBUILD_ESPEAK_PC QUIET IMPORTED_TARGET GLOBAL espeak-ng)
  if(TARGET PkgConfig::NAVI_VOICEBUILD_ESPEAK_PC)
    set(NAVI_VOICEBUILD_ESPEAK PkgConfig::NAVI_VOICEBUILD_ESPEAK_PC)
  endif()
endif()
if(NOT NAVI_VOICEBUILD_ESPEAK)
  find_library(NAVI_VOICEBUILD_ESPEAK_LIBRARY NAMES espeak-ng)
  find_path(NAVI_VOICEBUILD_ESPEAK_INCLUDE NAMES espeak-ng/speak_lib.h)
  if(NAVI_VOICEBUILD_ESPEAK_LIBRARY AND NAVI_VOICEBUILD_ESPEAK_INCLUDE)
    add_library(navi_voicebuild_espeak INTERFACE)
    target_link_libraries(navi_voicebuild_espeak INTERFACE ${NAVI_VOICEBUILD_ESPEAK_LIBRARY})
    target_include_directories(navi_voicebuild_espeak INTERFACE ${NAVI_VOICEBUILD_ESPEAK_INCLUDE})
    set(NAVI_VOICEBUILD_ESPEAK navi_voicebuild_espeak)
  endif()
endif()
