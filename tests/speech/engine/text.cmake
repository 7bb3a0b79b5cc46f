# Text intake of the speech engine: decoders, mapper, preprocessor, rules,
# readings and labelling (library navi_speech_text, part of
# NAVI_SPEECH_ENGINE_LIBS). Its tests name it first as well, so a suite that
# calls the text modules directly meets their strong definitions before the
# weak stand-ins of the same functions (navi_fake_speechfront) at the end of
# the line. The engine's libraries are named directly, never through an
# interface target (link rules in speech/engine/engine.cmake).
find_package(ICU REQUIRED COMPONENTS uc i18n)

# navi_speech_text_test(<name> SOURCES ... [DEPS ...]): one
# GoogleTest executable: DEPS (e.g. navi_ttsfront, which calls the text
# modules) first, then navi_speech_text, the engine's libraries, the tests'
# pack library, the pack writer, ICU (the peer of many checks) and the
# stand-ins. NAVI_DATA_SET names the build's
# data set (the voice packs with their generated sections; the data set is
# built first), NAVI_SPEECH_BUILD the folder of the generated sections and
# NAVI_SOURCE_DIR the source tree (data/admin, data/sound, data/speech).
function(navi_speech_text_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE navi_options ${ARG_DEPS} navi_speech_text ${NAVI_SPEECH_ENGINE_LIBS}
                        navi_test_speech_packs navi_irf ICU::i18n ICU::uc navi_fake_speechfront navi_fake_core
                        GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(${name} PRIVATE NAVI_DATA_SET="${CMAKE_BINARY_DIR}/navi-data"
                             NAVI_SPEECH_BUILD="${CMAKE_BINARY_DIR}/data/speech"
                             NAVI_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  if(TARGET navi-data)
    add_dependencies(${name} navi-data)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 LABELS speech_text)
endfunction()

# The real text modules are the ones linked, not the stand-ins: the probe is
# linked as the text tests are; its symbol table must define each creator
# strongly (T), and calling them must leave the stand-ins' log empty.
add_executable(speech_text_linked_probe ${CMAKE_CURRENT_LIST_DIR}/text_linked_probe.cpp)
target_link_libraries(speech_text_linked_probe PRIVATE navi_options navi_speech_text ${NAVI_SPEECH_ENGINE_LIBS}
                      navi_fake_speechfront navi_fake_core)
target_include_directories(speech_text_linked_probe PRIVATE ${PROJECT_SOURCE_DIR})
add_test(NAME speech_text_linked
         COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DPROBE=$<TARGET_FILE:speech_text_linked_probe>
                 -P ${CMAKE_CURRENT_LIST_DIR}/text_linked.cmake)
set_tests_properties(speech_text_linked PROPERTIES TIMEOUT 60 LABELS speech_text)

# The tests' rig (text_fixture.h) against the engine's readers.
navi_speech_text_test(test_sy_text_rig SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sy_text_rig.cpp)

# The suites, one fragment per group of modules.
foreach(part s0 a b c d e f n r y)
  if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/text_${part}.cmake)
    include(${CMAKE_CURRENT_LIST_DIR}/text_${part}.cmake)
  endif()
endforeach()
