# The English sections of the data set's voice packs, written by `englex build`
# into <build>/data/speech (the manifests' @SPEECH_BUILD@) before the packs
# are built: the lexicon index and entries, the 25 letter-to-sound trees
# (every letter but v, whose one phone needs none) and the stress tree, the
# tag cost cube. tools/irf's pack and voice commands depend on these files
# (global property NAVI_SPEECH_ENGLISH_FILES, target navi-english-data).
#
# Sources: the Debian pronouncing dictionary and tag lexicon (festlex-cmu,
# festlex-poslex; scripts/install-deps.sh) and data/speech/en/supplement.txt.
# Where the Debian files are missing, or NAVI_ENGLISH_DATA is OFF, the
# sections come from the supplement alone (a small lexicon, trees trained on
# it, a flat cube): every pack still opens, English just reads worse.
# NAVI_ENGLISH_LIMIT keeps the first N dictionary words (the fuzz build's
# smaller data set: its instrumented tools are slow and its packs only feed
# the fuzzers).
option(NAVI_ENGLISH_DATA "Write the English sections from the Debian pronouncing dictionary and tag lexicon" ON)
set(NAVI_ENGLISH_LIMIT 0 CACHE STRING "Dictionary words the English sections take (0: all)")

set(NAVI_ENGLISH_OUT ${CMAKE_BINARY_DIR}/data/speech)
set(NAVI_ENGLISH_SUPPLEMENT ${PROJECT_SOURCE_DIR}/data/speech/en/supplement.txt)
set(NAVI_ENGLISH_DICT /usr/share/festival/dicts/cmu/cmudict-0.4.out)
set(NAVI_ENGLISH_POSLEX /usr/share/festival/dicts/wsj.wp39.poslexR)
set(NAVI_ENGLISH_NGRAM /usr/share/festival/dicts/wsj.wp39.tri.ngrambin)

set(NAVI_ENGLISH_FILES ${NAVI_ENGLISH_OUT}/en_lexicon_index.bin ${NAVI_ENGLISH_OUT}/en_lexicon_entries.bin
    ${NAVI_ENGLISH_OUT}/en_lts_stress.bin ${NAVI_ENGLISH_OUT}/pos_cube.bin)
foreach(letter a b c d e f g h i j k l m n o p q r s t u w x y z)
  list(APPEND NAVI_ENGLISH_FILES ${NAVI_ENGLISH_OUT}/en_lts_${letter}.bin)
endforeach()

# The phrase-break section, its tree and the two labelling trees, from the
# authored rule files.
set(NAVI_ENGLISH_BREAKS ${PROJECT_SOURCE_DIR}/data/speech/en/breaks.txt)
set(NAVI_ENGLISH_LABELS ${PROJECT_SOURCE_DIR}/data/speech/en/labels.txt)
list(APPEND NAVI_ENGLISH_FILES ${NAVI_ENGLISH_OUT}/en_phrase_break.bin ${NAVI_ENGLISH_OUT}/en_break_tree.bin
     ${NAVI_ENGLISH_OUT}/en_syllable_labels.bin ${NAVI_ENGLISH_OUT}/en_phrase_labels.bin)

set(NAVI_ENGLISH_ARGS --out ${NAVI_ENGLISH_OUT} --supplement ${NAVI_ENGLISH_SUPPLEMENT}
    --breaks ${NAVI_ENGLISH_BREAKS} --labels ${NAVI_ENGLISH_LABELS})
set(NAVI_ENGLISH_DEPENDS englex ${NAVI_ENGLISH_SUPPLEMENT} ${NAVI_ENGLISH_BREAKS} ${NAVI_ENGLISH_LABELS})
if(NAVI_ENGLISH_DATA)
  list(APPEND NAVI_ENGLISH_ARGS --dict ${NAVI_ENGLISH_DICT} --poslex ${NAVI_ENGLISH_POSLEX} --ngram ${NAVI_ENGLISH_NGRAM})
  foreach(source ${NAVI_ENGLISH_DICT} ${NAVI_ENGLISH_POSLEX} ${NAVI_ENGLISH_NGRAM})
    if(EXISTS ${source})
      list(APPEND NAVI_ENGLISH_DEPENDS ${source})
    else()
      message(STATUS "English data: ${source} missing (install festlex-cmu and festlex-poslex); "
                     "the English sections come from the supplement alone")
    endif()
  endforeach()
  if(NOT NAVI_ENGLISH_LIMIT EQUAL 0)
    list(APPEND NAVI_ENGLISH_ARGS --limit ${NAVI_ENGLISH_LIMIT})
  endif()
else()
  list(APPEND NAVI_ENGLISH_ARGS --supplement-only)
endif()

# The break tree trained from the system's license texts (base-files; commas
# as break labels) replaces the authored one when it places the held-out
# commas better: `englex build --break-prose DIR` runs the English front end
# over the built sections, so the command links it through
# navi_englex_breaktrain (navi_englex itself stays apart from the front end).
# Without the folder the authored tree stays.
navi_add_library(navi_englex_breaktrain
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/breaktrain/breaktrain.cpp ${CMAKE_CURRENT_LIST_DIR}/breaktrain/breakeval.cpp
  DEPS navi_englex navi_voicebuild navi_speech_english navi_speech_text navi_speech_frame navi_speech_data)
if(TARGET englex)
  target_link_libraries(englex PRIVATE navi_englex_breaktrain)
endif()
set(NAVI_ENGLISH_BREAK_PROSE /usr/share/common-licenses)
if(IS_DIRECTORY ${NAVI_ENGLISH_BREAK_PROSE})
  list(APPEND NAVI_ENGLISH_ARGS --break-prose ${NAVI_ENGLISH_BREAK_PROSE})
  file(GLOB NAVI_ENGLISH_BREAK_TEXTS LIST_DIRECTORIES false ${NAVI_ENGLISH_BREAK_PROSE}/*)
  list(APPEND NAVI_ENGLISH_DEPENDS ${NAVI_ENGLISH_BREAK_TEXTS})
endif()

add_custom_command(
  OUTPUT ${NAVI_ENGLISH_FILES}
  COMMAND englex build ${NAVI_ENGLISH_ARGS}
  DEPENDS ${NAVI_ENGLISH_DEPENDS}
  COMMENT "Writing the English sections (lexicon, letter-to-sound trees, tag cube)"
  VERBATIM)
add_custom_target(navi-english-data DEPENDS ${NAVI_ENGLISH_FILES})
set_property(GLOBAL PROPERTY NAVI_SPEECH_ENGLISH_FILES ${NAVI_ENGLISH_FILES})
