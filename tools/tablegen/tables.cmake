# The section files tablegen writes into <build>/data/speech (the manifests'
# @SPEECH_BUILD@), named once for tools/tablegen and tools/irf.
set(NAVI_SPEECH_TABLE_NAMES)
foreach(i 0 1 2 3 4 5)
  list(APPEND NAVI_SPEECH_TABLE_NAMES charmap_main${i}.bin charmap_var${i}.bin)
endforeach()
list(APPEND NAVI_SPEECH_TABLE_NAMES charmap_general.bin gbk2.bin gb18030.bin big5.bin big5ext.bin)
foreach(i 0 1 2 3 4 5)
  list(APPEND NAVI_SPEECH_TABLE_NAMES readings${i}.bin)
endforeach()
set(NAVI_SPEECH_TABLE_FILES)
foreach(name ${NAVI_SPEECH_TABLE_NAMES})
  list(APPEND NAVI_SPEECH_TABLE_FILES ${CMAKE_BINARY_DIR}/data/speech/${name})
endforeach()
