# The voice-pack builder's library navi_irf and the irf command: the container
# writer, the hostile variants, manifests, dumps and the data set's packs.
navi_add_test(test_irf_container
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_irf_container.cpp
  DEPS navi_irf)

navi_add_test(test_irf_hostile
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_hostile.cpp
  DEPS navi_irf)

# Runs the irf command and reads the build's data set (target navi-irf).
navi_add_test(test_irf_command
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_irf_command.cpp
  DEPS navi_irf navi_irfpack)
target_compile_definitions(test_irf_command PRIVATE
  IRF_COMMAND="$<TARGET_FILE:irf>"
  NAVI_DATA="${CMAKE_BINARY_DIR}/navi-data"
  SPEECH_MANIFESTS="${CMAKE_BINARY_DIR}/data/speech")
add_dependencies(test_irf_command irf navi-irf)
