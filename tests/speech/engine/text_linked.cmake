# speech_text_linked: the probe (text_linked_probe.cpp) must define every
# creator of the text modules strongly (nm type T: the real module, not a
# weak stand-in, W), and running it must show no stand-in call.
# Arguments: -DNM=<nm> -DPROBE=<probe executable>.
execute_process(COMMAND ${NM} ${PROBE} OUTPUT_VARIABLE symbols RESULT_VARIABLE nm_result)
if(NOT nm_result EQUAL 0)
  message(FATAL_ERROR "nm ${PROBE} failed: ${nm_result}")
endif()
foreach(name syCharMap_Init syCharMap_Map syCharMap_Release syCp_CreateDecoder syCp_CreateSelector
             createTextPreprocessor syPrep_SetSectionMask)
  if(NOT symbols MATCHES "[0-9a-fA-F]+ T ${name}\n")
    string(REGEX MATCH "[0-9a-fA-F]* *[A-Za-z] ${name}\n" found "${symbols}")
    message(FATAL_ERROR "${name} is not the real module's (nm: '${found}')")
  endif()
endforeach()
execute_process(COMMAND ${PROBE} OUTPUT_VARIABLE out RESULT_VARIABLE run_result)
if(NOT run_result EQUAL 0)
  message(FATAL_ERROR "the probe met a stand-in:\n${out}")
endif()
