# The voice builder's tree trainer and leaf encoders (navi_voicebuild):
# splits on synthetic data whose true questions are known, the occupancy and
# description-length stops, trees through the tree encoder walked byte by
# byte, and the leaf records against the back end's and the generator's
# formulas worked in double.
navi_add_test(test_voicebuild_trainer
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/trainer_tree.cpp ${CMAKE_CURRENT_LIST_DIR}/trainer_leaves.cpp
  DEPS navi_voicebuild)
