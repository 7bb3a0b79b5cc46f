# Compiler settings shared by every target of the project.
add_library(navi_options INTERFACE)
target_compile_options(navi_options INTERFACE -Wall -Wextra)
if(NAVI_WERROR)
  target_compile_options(navi_options INTERFACE -Werror)
endif()
if(NAVI_BUILD_FUZZ)
  # Every library is instrumented for coverage so that the fuzzers see into the
  # parsers they feed; the fuzz targets add libFuzzer's main.
  target_compile_options(navi_options INTERFACE -fsanitize=fuzzer-no-link,address,undefined
                                               -fno-omit-frame-pointer)
  target_link_options(navi_options INTERFACE -fsanitize=address,undefined)
endif()
if(NAVI_SANITIZE)
  target_compile_options(navi_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                                               -fno-sanitize-recover=undefined)
  target_link_options(navi_options INTERFACE -fsanitize=address,undefined)
endif()

# navi_add_library(<name> SOURCES ... DEPS ...): one static library of a subsystem.
function(navi_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PUBLIC_INCLUDES" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC navi_options ${ARG_DEPS})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${ARG_PUBLIC_INCLUDES})
endfunction()
