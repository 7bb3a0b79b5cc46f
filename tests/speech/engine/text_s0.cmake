# Text intake suites of the shared data and tools: the syllable inventory
# (navi_speech_text_test, defined in text.cmake) and ttsfront's command line.
navi_speech_text_test(test_sy_syllables
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sy_syllables.cpp)

# ttsfront's command line: every bad argument is refused with its usage.
set(NAVI_TTSFRONT_BAD_ARGS
  "none|"
  "no_pack|--text,x,--stage,chunks"
  "no_text|--pack,p.irf,--stage,chunks"
  "no_stage|--pack,p.irf,--text,x"
  "both_modes|--pack,p.irf,--text,x,--stage,chunks,--label,zhong1"
  "bad_stage|--pack,p.irf,--text,x,--stage,words"
  "bad_codepage|--pack,p.irf,--text,x,--codepage,1252,--stage,chunks"
  "bad_markup|--pack,p.irf,--text,x,--markup,2,--stage,chunks"
  "bad_language|--pack,p.irf,--text,x,--language,3,--stage,chunks"
  "exact_without_label|--pack,p.irf,--text,x,--exact,1,--stage,chunks"
  "missing_value|--pack,p.irf,--text,x,--stage"
  "unknown|--pack,p.irf,--text,x,--stage,chunks,--speed,2"
  "syllables_language|--pack,p.irf,--text,x,--language,1,--stage,syllables")
foreach(row IN LISTS NAVI_TTSFRONT_BAD_ARGS)
  string(FIND "${row}" "|" bar)
  string(SUBSTRING "${row}" 0 ${bar} name)
  math(EXPR bar "${bar} + 1")
  string(SUBSTRING "${row}" ${bar} -1 fields)
  add_test(NAME ttsfront_args_${name}
           COMMAND ${CMAKE_COMMAND} -DCMD=$<TARGET_FILE:ttsfront> -DARGS=${fields}
                   -P ${CMAKE_CURRENT_LIST_DIR}/ttsfront_usage.cmake)
  set_tests_properties(ttsfront_args_${name} PROPERTIES TIMEOUT 30 LABELS speech_text)
endforeach()
