# Tree and voice section writers of navi_irf: the description language and
# its evaluator, the decision-tree encoder, the voice-model, break-scoring and
# letter-to-sound tree encoders, the voice collections.
navi_add_test(test_irf_trees
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_trees.cpp
  DEPS navi_irf)

navi_add_test(test_irf_voice_writer
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_voice_writer.cpp
  DEPS navi_irf)
