# The tests written as shell scripts, beside the test programs: the command line and the
# terminal type's terminfo search (each run in pseudo-terminals of their own), the manual page as
# this build made it, and the code map against the files git tracks.
add_test(NAME command_line
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tests/command_line_test.sh $<TARGET_FILE:tollvan1>
                 ${PROJECT_VERSION})
add_test(NAME terminfo_search
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tests/terminfo_search_test.sh $<TARGET_FILE:tollvan1>)
add_test(NAME manpage
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tests/manpage_test.sh ${CMAKE_BINARY_DIR}/tollvan1.1
                 ${PROJECT_VERSION} $<TARGET_FILE:tollvan1>)
set_tests_properties(command_line terminfo_search PROPERTIES LABELS pty TIMEOUT 120)
add_test(NAME code_map COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tests/code_map_test.sh
                              ${CMAKE_CURRENT_SOURCE_DIR})
set_tests_properties(code_map PROPERTIES LABELS docs TIMEOUT 60 SKIP_RETURN_CODE 77)
set_tests_properties(manpage PROPERTIES LABELS docs TIMEOUT 60 SKIP_RETURN_CODE 77)
