# What the Windows build takes from the Linux machine it is made on: nlohmann-json's headers
# (and nothing else of /usr/include), GoogleTest built from Debian's sources with the cross
# compiler, and the build-step tools built for this machine.
set(CORVANE_BUILD_SHELL OFF CACHE BOOL "" FORCE)
set(CORVANE_BUILD_BENCH OFF CACHE BOOL "" FORCE)

# A folder holding only nlohmann/, so that no Linux header is found in place of a mingw one.
set(json_include ${CMAKE_BINARY_DIR}/json-include)
if(NOT EXISTS ${json_include}/nlohmann)
  file(MAKE_DIRECTORY ${json_include})
  file(CREATE_LINK /usr/include/nlohmann ${json_include}/nlohmann SYMBOLIC)
endif()
add_library(nlohmann_json INTERFACE)
target_include_directories(nlohmann_json SYSTEM INTERFACE ${json_include})
add_library(nlohmann_json::nlohmann_json ALIAS nlohmann_json)

set(CORVANE_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources (Debian package googletest)")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${CORVANE_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)

# Build steps run on this machine: built by its own compiler in a project of their own.
include(ExternalProject)
set(CORVANE_HOST_TOOLS ${CMAKE_BINARY_DIR}/host-tools)
ExternalProject_Add(corvane_host_tools
  SOURCE_DIR ${PROJECT_SOURCE_DIR}/tools/host
  BINARY_DIR ${CORVANE_HOST_TOOLS}
  CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=cc -DCMAKE_CXX_COMPILER=c++
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${CORVANE_HOST_TOOLS}/unicode-tables/corvane-unicode-tables)
add_executable(corvane-unicode-tables IMPORTED)
set_target_properties(corvane-unicode-tables PROPERTIES
  IMPORTED_LOCATION ${CORVANE_HOST_TOOLS}/unicode-tables/corvane-unicode-tables)
add_dependencies(corvane-unicode-tables corvane_host_tools)
