# Reads the product's name, version and application identifier from config/app.json, the one
# place they are written; everything else is generated from it (src/common/app_identity.hpp.in,
# the shell's configuration, the page's build). Included before project().
set(corvane_app_json ${CMAKE_CURRENT_LIST_DIR}/../config/app.json)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${corvane_app_json})
file(READ ${corvane_app_json} corvane_app_text)
string(JSON CORVANE_PRODUCT_NAME GET "${corvane_app_text}" productName)
string(JSON CORVANE_VERSION GET "${corvane_app_text}" version)
string(JSON CORVANE_IDENTIFIER GET "${corvane_app_text}" identifier)

# A semantic version; CMake's own project version takes only its three numbers.
if(NOT CORVANE_VERSION MATCHES "^([0-9]+\\.[0-9]+\\.[0-9]+)(-[0-9A-Za-z.-]+)?(\\+[0-9A-Za-z.-]+)?$")
  message(FATAL_ERROR "config/app.json: version ${CORVANE_VERSION} is not a semantic version")
endif()
set(CORVANE_VERSION_NUMBERS ${CMAKE_MATCH_1})
if(NOT CORVANE_IDENTIFIER MATCHES "^[A-Za-z0-9-]+(\\.[A-Za-z0-9-]+)+$")
  message(FATAL_ERROR "config/app.json: identifier ${CORVANE_IDENTIFIER} is not a reverse domain name")
endif()
if(NOT CORVANE_PRODUCT_NAME MATCHES "^[A-Za-z0-9 ._-]+$")
  message(FATAL_ERROR "config/app.json: productName ${CORVANE_PRODUCT_NAME} holds characters it may not")
endif()
