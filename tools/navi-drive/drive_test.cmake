# navi-drive's tests (included by tests/tools/CMakeLists.txt): the command
# run on the build tree's sample city, its lines checked against the road
# graph mapdb-dump prints and the track the drive writes. The drives run in
# three ctest entries, one per speed, so that they share the cores; the
# refusals and frames, and the track replayed by navi-replay, in two more;
# the car beside the junction view in the frames of drives, and the speaking
# drives, in one each.
add_executable(test_tools_navi_drive ${PROJECT_SOURCE_DIR}/tests/tools/test_navi_drive.cpp
               ${PROJECT_SOURCE_DIR}/tests/tools/car_beside_zoom.cpp
               ${PROJECT_SOURCE_DIR}/tests/tools/spoken_text.cpp)
find_package(PNG REQUIRED)
target_link_libraries(test_tools_navi_drive PRIVATE navi_options navi_gresourcewriter GTest::gtest GTest::gtest_main
  PNG::PNG)
target_include_directories(test_tools_navi_drive PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_definitions(test_tools_navi_drive PRIVATE NAVI_DATA="${CMAKE_BINARY_DIR}/navi-data"
  NAVI_DRIVE_EXE="$<TARGET_FILE:navi-drive>" NAVI_REPLAY_EXE="$<TARGET_FILE:navi-replay>"
  MAPDB_DUMP_EXE="$<TARGET_FILE:mapdb-dump>")
add_dependencies(test_tools_navi_drive navi-drive navi-replay mapdb-dump navi-data)
foreach(speed 30 60 90)
  add_test(NAME tools_navi_drive_${speed}kmh
           COMMAND test_tools_navi_drive --gtest_filter=SampleCity/NaviDrive.*_${speed}kmh)
  set_tests_properties(tools_navi_drive_${speed}kmh PROPERTIES TIMEOUT 600)
endforeach()
add_test(NAME tools_navi_drive_command
         COMMAND test_tools_navi_drive --gtest_filter=NaviDriveCommand.*)
add_test(NAME tools_navi_drive_nmea_replay
         COMMAND test_tools_navi_drive --gtest_filter=NaviDriveTrack.*)
# The car beside the junction view in the frames of three drives.
add_test(NAME tools_navi_drive_zoom_frames
         COMMAND test_tools_navi_drive --gtest_filter=NaviDriveZoomFrames.*)
set_tests_properties(tools_navi_drive_zoom_frames PROPERTIES TIMEOUT 600)
# Speaking drives (--speak): three pairs and one repeat, in an entry of their own.
add_test(NAME tools_navi_drive_speak
         COMMAND test_tools_navi_drive --gtest_filter=NaviDriveSpeak.*)
set_tests_properties(tools_navi_drive_command tools_navi_drive_nmea_replay tools_navi_drive_speak PROPERTIES TIMEOUT 600)

# The lane board on the frames of ten drives, against the sample city's
# tagged turn lanes and the car's track (tests/route/source_roads.cpp), and
# the car beside the junction view in the same frames.
add_executable(test_tools_navi_drive_lanes ${PROJECT_SOURCE_DIR}/tests/tools/test_navi_drive_lanes.cpp
               ${PROJECT_SOURCE_DIR}/tests/tools/drive_track.cpp ${PROJECT_SOURCE_DIR}/tests/route/source_roads.cpp
               ${PROJECT_SOURCE_DIR}/tests/tools/car_beside_zoom.cpp)
target_link_libraries(test_tools_navi_drive_lanes PRIVATE navi_options navi_citybuild navi_gresourcewriter
                      GTest::gtest GTest::gtest_main
                      PNG::PNG)
target_include_directories(test_tools_navi_drive_lanes PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_definitions(test_tools_navi_drive_lanes PRIVATE
  NAVI_SOURCE_ROADS="${PROJECT_SOURCE_DIR}/data/osm/gothenburg-west-roads.geojson.gz"
  NAVI_DATA_SET="${CMAKE_BINARY_DIR}/navi-data" NAVI_DRIVE_EXE="$<TARGET_FILE:navi-drive>")
add_dependencies(test_tools_navi_drive_lanes navi-drive navi-data)
add_test(NAME tools_navi_drive_lanes COMMAND test_tools_navi_drive_lanes)
set_tests_properties(tools_navi_drive_lanes PROPERTIES TIMEOUT 1200)
