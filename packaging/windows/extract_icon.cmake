cmake_minimum_required(VERSION 3.21)
# Writes the program's own icon (the ICO held as Base64 in icon_data.cpp) as
# an .ico file for the executable's resources:
#   cmake -DSOURCE=icon_data.cpp -DOUTPUT=app.ico -P extract_icon.cmake
file(READ ${SOURCE} text)
string(REGEX MATCHALL "\"[A-Za-z0-9+/=]+\"" pieces "${text}")
string(REPLACE "\"" "" base64 "${pieces}")
string(REPLACE ";" "" base64 "${base64}")
if(base64 STREQUAL "")
    message(FATAL_ERROR "no Base64 icon found in ${SOURCE}")
endif()
file(WRITE ${OUTPUT}.b64 "${base64}")
execute_process(COMMAND base64 -d ${OUTPUT}.b64 OUTPUT_FILE ${OUTPUT} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the icon in ${SOURCE} is not valid Base64")
endif()
file(REMOVE ${OUTPUT}.b64)
