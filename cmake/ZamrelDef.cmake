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
