# zamrel_write_def(source output ARCH x86|x64|msvc): the export list as the
# given architecture names it. x86 keeps each stdcall name's @N (the bytes of
# arguments, which import libraries bind to the undecorated export); x64 has
# no such decoration, so the @N go. Microsoft's linker wants them gone too
# (msvc): it finds each function's decorated symbol itself.
function(zamrel_write_def source output)
  cmake_parse_arguments(ARG "" "ARCH" "" ${ARGN})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  file(READ ${source} text)
  if(ARG_ARCH STREQUAL "x64" OR ARG_ARCH STREQUAL "msvc")
    string(REGEX REPLACE "([A-Za-z0-9_])@[0-9]+" "\\1" text "${text}")
  endif()
  # The source's comment speaks of the @N; say what holds here instead.
  if(ARG_ARCH STREQUAL "x64")
    string(REGEX REPLACE "^(;[^\n]*\n)+" "; 64-bit: plain names, fixed ordinals; x64 has no stdcall decoration.\n" text "${text}")
  elseif(ARG_ARCH STREQUAL "msvc")
    string(REGEX REPLACE "^(;[^\n]*\n)+" "; Plain names, fixed ordinals, for Microsoft's linker.\n" text "${text}")
  endif()
  file(WRITE ${output} "${text}")
endfunction()

# zamrel_write_export_list(source output): the export names of the .def, one
# ZAMREL_EXPORT(name) line each, for code that goes over every export (the
# tests bind each one by name and take each one's address from the header).
function(zamrel_write_export_list source output)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  file(READ ${source} def)
  string(REGEX REPLACE ";[^\n]*" "" def "${def}")  # comments out, then one item a line
  string(REPLACE "\n" ";" lines "${def}")
  get_filename_component(name ${source} NAME)
  set(text "/* Generated from ${name}: the exports in its order. */\n")
  set(in_exports FALSE)
  set(count 0)
  foreach(line IN LISTS lines)
    if(line MATCHES "^EXPORTS")
      set(in_exports TRUE)
    elseif(NOT in_exports OR line MATCHES "^[ \t\r]*$")
      continue()
    elseif(line MATCHES "^[ \t]+([A-Za-z_][A-Za-z0-9_]*)(@[0-9]+)?[ \t]+@[0-9]+[ \t\r]*$")
      string(APPEND text "ZAMREL_EXPORT(${CMAKE_MATCH_1})\n")
      math(EXPR count "${count} + 1")
    else()
      message(FATAL_ERROR "${source}: not an export line: '${line}'")
    endif()
  endforeach()
  if(count EQUAL 0)
    message(FATAL_ERROR "${source}: no exports found after EXPORTS")
  endif()
  # Written only when it changes, so a new configure compiles nothing again.
  file(CONFIGURE OUTPUT ${output} CONTENT "${text}" @ONLY)
endfunction()
