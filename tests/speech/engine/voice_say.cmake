# Voices through the whole engine: the data set's pack built in memory with a
# writer-made voice in speaker 3's sub-pack, a Chinese text spoken through
# the front end, the back end and the generator; sound and hostile voices.
navi_speech_voice_test(test_voice_hostile
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_voice_hostile.cpp
  DATA)
