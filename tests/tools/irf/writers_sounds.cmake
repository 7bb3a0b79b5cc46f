# Sound section writers of navi_irf: prompt-sound sections (IMA ADPCM and
# G.723.1), the IMA encoder, the prompt-sound lexicon and the voice
# announcement record, against bytes worked out by hand.
navi_add_test(test_sound_writers
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sound_writers.cpp
  DEPS navi_irf)
