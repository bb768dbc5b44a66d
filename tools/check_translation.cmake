# Brings a copy of the English translation up to date with the sources, as
# lupdate would, and fails when any text in it is unfinished (a new source
# text with no English yet) or vanished/obsolete (an English text whose
# source text is gone). LUPDATE, SRC_DIR, TS and WORK_DIR are given.
file(MAKE_DIRECTORY ${WORK_DIR})
set(copy ${WORK_DIR}/corlith_en.ts)
configure_file(${TS} ${copy} COPYONLY)
execute_process(COMMAND ${LUPDATE} -silent -locations none -source-language zh_CN -target-language en
                        ${SRC_DIR} -ts ${copy}
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "lupdate failed: ${result}")
endif()
file(STRINGS ${copy} open REGEX "type=\"(unfinished|vanished|obsolete)\"")
if(open)
    list(LENGTH open count)
    message(FATAL_ERROR "${count} texts of the English translation are unfinished or obsolete; "
                        "run lupdate and tools/fill_translation.py (see docs/DEVELOPING.md)")
endif()
message(STATUS "every text has its English translation")
