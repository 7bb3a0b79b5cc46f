# The English pipeline (record, module order, sentence loop, indexing) and
# the ttsfront command's english stage over packs the suite writes.
navi_speech_english_test(test_sy_en_pipe
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sy_en_pipe.cpp
  DEPS navi_ttsfront_english navi_englex)
target_compile_definitions(test_sy_en_pipe PRIVATE TTSFRONT_EXE="$<TARGET_FILE:ttsfront>")
add_dependencies(test_sy_en_pipe ttsfront)
# The same over the build's data set (its English sections), and the
# command's english stage over the data set's pack (it needs the text intake).
navi_speech_english_test(test_sy_en_pipe_data DATA
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sy_en_pipe_data.cpp
  DEPS navi_ttsfront_english)
target_compile_definitions(test_sy_en_pipe_data PRIVATE TTSFRONT_EXE="$<TARGET_FILE:ttsfront>")
add_dependencies(test_sy_en_pipe_data ttsfront)
# Goldens over the data set: dictionary words against the pronouncing
# dictionary, road names, spelled words and letters, clause and sentence edges.
navi_speech_english_test(test_sy_en_goldens DATA
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sy_en_goldens.cpp
  DEPS navi_ttsfront_english navi_englex)
