# How test programs are registered, for every test folder.

# zamrel_add_host_test(name sources...): a native GoogleTest program, with
# the sanitizers on.
function(zamrel_add_host_test name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE gtest_main)
  target_compile_options(${name} PRIVATE ${ZAMREL_SANITIZE})
  target_link_options(${name} PRIVATE ${ZAMREL_SANITIZE})
  add_test(NAME ${name} COMMAND ${name})
endfunction()

# zamrel_add_windows_test(name sources... [LIBS libs...]): a GoogleTest
# program that needs the DLL beside it. It runs where the build can run
# Windows programs (Wine 64-bit for x64; the x86 build's programs run in the
# emulated guest). They all use the lock service port: one at a time here,
# and under the machine-wide port lock against other runs (scripts/port-lock).
function(zamrel_add_windows_test name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE zamrel_test_support gtest_main ${ARG_LIBS})
  add_dependencies(${name} Zamrel)
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    add_test(NAME ${name}
             COMMAND ${PROJECT_SOURCE_DIR}/scripts/port-lock ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:${name}>
             WORKING_DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
    set_tests_properties(${name} PROPERTIES RUN_SERIAL TRUE RESOURCE_LOCK port10086 TIMEOUT 900)
  endif()
endfunction()
