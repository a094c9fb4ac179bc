# Builds the target that compiles dropped_results.cpp and checks that the compiler refused
# exactly the lines marked "refused" there (and "refused by clang", with clang), each for an
# ignored result, and nothing else.
#   cmake -DBUILD_DIR=... -DTARGET=... -DSOURCE=... -DCOMPILER_ID=... -P check_dropped_results.cmake
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${TARGET}
                OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE status)
set(faults "")
if(status EQUAL 0)
  string(APPEND faults "the file compiled\n")
endif()

file(STRINGS ${SOURCE} lines)
set(number 0)
set(refused 0)
foreach(line IN LISTS lines)
  math(EXPR number "${number} + 1")
  if(line MATCHES "// refused by clang$" AND NOT COMPILER_ID MATCHES "Clang")
    continue()
  endif()
  if(line MATCHES "// refused( by clang)?$")
    math(EXPR refused "${refused} + 1")
    if(NOT output MATCHES "dropped_results\\.cpp:${number}:[0-9]+: error: ignoring return value")
      string(STRIP "${line}" line)
      string(APPEND faults "line ${number} drops a result unnoticed: ${line}\n")
    endif()
  elseif(output MATCHES "dropped_results\\.cpp:${number}:[0-9]+: ")
    string(APPEND faults "line ${number} draws a diagnostic\n")
  endif()
endforeach()

# No error of another kind, so that the file cannot pass by failing for another reason.
string(REGEX MATCHALL "dropped_results\\.cpp:[0-9]+:[0-9]+: error: " errors "${output}")
list(LENGTH errors error_count)
if(NOT error_count EQUAL refused)
  string(APPEND faults "${refused} lines are marked, ${error_count} errors were given\n")
endif()

if(faults)
  message(FATAL_ERROR "${faults}\n${output}")
endif()
