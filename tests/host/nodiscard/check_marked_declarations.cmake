# Every function a header of src/ declares with an expected result is [[nodiscard]], so that a
# new one, or one moved to another header, cannot lose it unseen. (A friend declaration cannot
# carry the attribute: the function's own declaration does.)
#   cmake -DSOURCE_DIR=... -P check_marked_declarations.cmake
file(GLOB_RECURSE headers ${SOURCE_DIR}/src/*.hpp)
set(faults "")
foreach(header IN LISTS headers)
  file(STRINGS ${header} lines REGEX "^[ \t]*((static|virtual|inline|constexpr)[ \t]+)*std::expected<.*>[ \t]+[A-Za-z_][A-Za-z0-9_]*[ \t]*\\(")
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    string(APPEND faults "${header}: ${line}\n")
  endforeach()
endforeach()
if(faults)
  message(FATAL_ERROR "declared without [[nodiscard]]:\n${faults}")
endif()
