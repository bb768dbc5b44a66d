# The backup copy of the inventory must be owner-only from the moment it is
# created, not narrowed afterwards: the system call that creates it must ask
# for mode 0600 itself. Runs one test case of TEST under strace.
# cmake -DTEST=<test_inventory_store> -DLOG=<file> -P check_backup_mode.cmake
execute_process(COMMAND strace -f -qq -e trace=openat,open,creat -o ${LOG} ${TEST} the_file_and_its_copies_are_owner_only
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the test case itself failed (${rc})")
endif()
file(STRINGS ${LOG} creations REGEX "server_config\\.txt\\.bak\".*O_CREAT")
if(NOT creations)
    message(FATAL_ERROR "no backup copy was created")
endif()
foreach(line IN LISTS creations)
    if(NOT line MATCHES ", 0600\\) = [0-9]")
        message(FATAL_ERROR "backup created with another mode: ${line}")
    endif()
endforeach()
message(STATUS "backup created owner-only: ${creations}")
