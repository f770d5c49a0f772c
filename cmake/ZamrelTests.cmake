# How test programs, and the libraries only tests use, are built and
# registered, for every test folder.

# zamrel_add_host_test(name sources...): a native GoogleTest program, with
# the sanitizers on.
function(zamrel_add_host_test name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE GTest::gtest_main)
  target_compile_options(${name} PRIVATE ${ZAMREL_SANITIZE})
  target_link_options(${name} PRIVATE ${ZAMREL_SANITIZE})
  add_test(NAME ${name} COMMAND ${name})
endfunction()

# zamrel_add_sanitized_copy(name library [LIBS libs...]): the static library
# built again from its own sources, include folders and definitions, with
# the sanitizers on, for host tests. The library itself stays as it ships.
# LIBS replace its own link libraries (with their sanitized copies).
function(zamrel_add_sanitized_copy name library)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  get_target_property(own_sources ${library} SOURCES)
  get_target_property(dir ${library} SOURCE_DIR)
  set(sources "")
  foreach(source IN LISTS own_sources)
    get_filename_component(source ${source} ABSOLUTE BASE_DIR ${dir})
    list(APPEND sources ${source})
  endforeach()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name}
    PRIVATE $<TARGET_PROPERTY:${library},INCLUDE_DIRECTORIES>
    PUBLIC $<TARGET_PROPERTY:${library},INTERFACE_INCLUDE_DIRECTORIES>)
  target_compile_definitions(${name}
    PRIVATE $<TARGET_PROPERTY:${library},COMPILE_DEFINITIONS>
    PUBLIC $<TARGET_PROPERTY:${library},INTERFACE_COMPILE_DEFINITIONS>)
  target_compile_options(${name} PRIVATE ${ZAMREL_SANITIZE})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
endfunction()

# zamrel_add_port_test(name COMMAND program [args...] [WORKING_DIRECTORY dir]):
# a run of a Windows program that uses the lock service port.
# - Under Wine it runs under scripts/port-lock, which gives it the port to
#   itself (a network namespace of its own where the machine allows, else the
#   machine's lock): such tests run side by side.
# - Natively (a build on Windows) they share the machine's port: one at a
#   time.
# - In a cross build that cannot run its programs (the x86 build: this kernel
#   runs no 32-bit code) it is listed, disabled, with the label guest: the
#   emulated 32-bit guest runs exactly these, as ctest lists them there
#   (scripts/x86-guest/test-list.py), with their arguments, environment and
#   time limit. Their programs and working folder must be the build's bin
#   folder, which is what the guest receives.
set(ZAMREL_PORT_TEST_TIMEOUT 900)
function(zamrel_add_port_test name)
  cmake_parse_arguments(ARG "" "WORKING_DIRECTORY" "COMMAND" ${ARGN})
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    add_test(NAME ${name}
             COMMAND ${PROJECT_SOURCE_DIR}/scripts/port-lock ${CMAKE_CROSSCOMPILING_EMULATOR} ${ARG_COMMAND}
             WORKING_DIRECTORY ${ARG_WORKING_DIRECTORY})
    set_tests_properties(${name} PROPERTIES TIMEOUT ${ZAMREL_PORT_TEST_TIMEOUT})
  elseif(NOT CMAKE_CROSSCOMPILING)
    add_test(NAME ${name} COMMAND ${ARG_COMMAND} WORKING_DIRECTORY ${ARG_WORKING_DIRECTORY})
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK port10086 TIMEOUT ${ZAMREL_PORT_TEST_TIMEOUT})
  else()
    add_test(NAME ${name} COMMAND ${ARG_COMMAND} WORKING_DIRECTORY ${ARG_WORKING_DIRECTORY})
    set_tests_properties(${name} PROPERTIES DISABLED TRUE LABELS guest TIMEOUT ${ZAMREL_PORT_TEST_TIMEOUT})
  endif()
endfunction()

# zamrel_add_windows_test(name sources... [LIBS libs...]): a GoogleTest
# program that needs the DLL beside it, run as a port test (above): under Wine
# 64-bit for x64, natively in a build on Windows, in the emulated guest for
# the x86 cross build.
function(zamrel_add_windows_test name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE zamrel_test_support GTest::gtest_main ${ARG_LIBS})
  add_dependencies(${name} Zamrel)
  zamrel_add_port_test(${name} COMMAND $<TARGET_FILE:${name}> WORKING_DIRECTORY $<TARGET_FILE_DIR:${name}>)
endfunction()
