# `irf polyphones` and `irf pos-costs`: a good source gives the section
# (exit 0), a bad one exit 1 with the file and the line on stderr and no
# output file, a missing one exit 1. Run by ctest with IRF (the command) and
# DIR (a scratch folder).
file(REMOVE_RECURSE ${DIR})
file(MAKE_DIRECTORY ${DIR})

# command good-text good-size bad-text bad-message
function(check command good size bad message)
  file(WRITE ${DIR}/${command}-good.txt "${good}")
  file(WRITE ${DIR}/${command}-bad.txt "${bad}")
  execute_process(COMMAND ${IRF} ${command} ${DIR}/${command}-good.txt ${DIR}/${command}-good.bin
                  RESULT_VARIABLE code ERROR_VARIABLE err)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "${command}: good source: exit ${code}: ${err}")
  endif()
  file(SIZE ${DIR}/${command}-good.bin got)
  if(NOT got EQUAL size)
    message(FATAL_ERROR "${command}: good source: ${got} bytes, expected ${size}")
  endif()
  execute_process(COMMAND ${IRF} ${command} ${DIR}/${command}-bad.txt ${DIR}/${command}-bad.bin
                  RESULT_VARIABLE code ERROR_VARIABLE err)
  if(NOT code EQUAL 1 OR NOT err MATCHES "${command}-bad.txt: ${message}")
    message(FATAL_ERROR "${command}: bad source: exit ${code}: ${err}")
  endif()
  if(EXISTS ${DIR}/${command}-bad.bin)
    message(FATAL_ERROR "${command}: bad source: wrote a section")
  endif()
  execute_process(COMMAND ${IRF} ${command} ${DIR}/none.txt ${DIR}/none.bin RESULT_VARIABLE code ERROR_VARIABLE err)
  if(NOT code EQUAL 1 OR NOT err MATCHES "cannot read")
    message(FATAL_ERROR "${command}: missing source: exit ${code}: ${err}")
  endif()
endfunction()

# 13 header bytes, one key (2) with two block offsets (4), one offset of the
# empty two-character list (2), one vote class (1), the block: count byte,
# two codes (4), a 13-byte rule.
check(polyphones "char 了 le5:u liao3:v\nkey 了\n300 liao3 if word prev 不\n" 40
      "char 了 le5:u liao3:v\nkey 了\n300 liao3 if word\n" "line 3: \"word\" needs a window")
# 2 header bytes, one pair (2), the 14 x 14 costs.
check(pos-costs "class 0 edge\ndefault 1\nfill 1000\n" 396
      "default 1\nfill 1000\nv n 1\nv n 2\n" "line 4: cell of classes 1 and 1 already given on line 3")
