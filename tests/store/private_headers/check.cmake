# Compiles probes the way a target outside the engines is built (the table layer's include root,
# Qt's headers, the library's own definitions) and fails unless the engines' private headers
# refuse them: one included from another target, and one added to the cursor's own Table.cpp.
# -D CXX=compiler -D FLAGS=flags with "|" between -D SRC=src -D PROBES=this folder
string(REPLACE "|" ";" FLAGS "${FLAGS}")
set(refusal "an engine's private header")

function(compile what expect)
  execute_process(COMMAND ${CXX} -std=c++20 -fsyntax-only -fPIC ${FLAGS} ${ARGN}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(expect STREQUAL "compiles")
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "${what}: should compile, failed:\n${err}")
    endif()
  else()
    if(rc EQUAL 0)
      message(FATAL_ERROR "${what}: compiled, should be refused")
    endif()
    string(FIND "${err}" "${refusal}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "${what}: failed, but not by the private header's refusal:\n${err}")
    endif()
  endif()
  message(STATUS "${what}: ${expect}")
endfunction()

compile("the public headers" compiles ${PROBES}/public_only.cpp)
compile("the cursor as it is" compiles ${SRC}/store/Table.cpp)
foreach(header store/sqlite/SqliteEngine_p.h store/server/ServerEngine_p.h)
  compile("${header} from another target" refused -include ${header} ${PROBES}/public_only.cpp)
  compile("${header} from Table.cpp" refused -include ${header} ${SRC}/store/Table.cpp)
endforeach()
