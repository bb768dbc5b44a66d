# Runs a QTest program under Wine with its results written to a file, then
# prints them: under Wine a program's standard output may not reach the pipe
# CTest reads, and a failure would show nothing.
#   cmake -DEXE=<test.exe> -DLOG=<file> -P run_wine_test.cmake
file(REMOVE ${LOG})
execute_process(COMMAND wine ${EXE} -o ${LOG},txt RESULT_VARIABLE rc)
if(EXISTS ${LOG})
    file(READ ${LOG} results)
    message("${results}")
endif()
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${EXE} ended with ${rc}")
endif()
