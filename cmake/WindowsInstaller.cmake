# saldomon_windows_installer(TARGET PROGRAM_TARGET VERSION): the NSIS installer
# (packaging/windows/saldomon.nsi) of a Windows build of the program, made by Debian's
# makensis from the stripped executable: installer/<TARGET>/Saldomon-<VERSION>-setup-<x64|x86>.exe
# in the build folder, built with everything. <TARGET>_file names it and <TARGET>_program the
# stripped program in it, for the caller and as global properties of the same names.
# Nothing is made, with a note, where makensis is missing.

find_program(SALDOMON_MAKENSIS makensis)
find_program(SALDOMON_MINGW_STRIP ${SALDOMON_MINGW_TRIPLE}-strip)

function(saldomon_windows_installer target program_target version)
  if(NOT SALDOMON_MAKENSIS OR NOT SALDOMON_MINGW_STRIP)
    message(STATUS "No makensis (Debian's nsis) or strip: no installer ${target}")
    return()
  endif()
  if(SALDOMON_MINGW_TRIPLE MATCHES "^x86_64")
    set(arch x64)
  else()
    set(arch x86)
  endif()
  set(dir ${CMAKE_BINARY_DIR}/installer/${target})
  set(output ${dir}/Saldomon-${version}-setup-${arch}.exe)
  set(script ${CMAKE_SOURCE_DIR}/packaging/windows/saldomon.nsi)
  set(icon ${CMAKE_BINARY_DIR}/src/gui/win32/pictures/saldomon.ico)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${SALDOMON_MINGW_STRIP} -o ${dir}/Saldomon.exe $<TARGET_FILE:${program_target}>
    COMMAND ${SALDOMON_MAKENSIS} -V2 -INPUTCHARSET UTF8 -DARCH=${arch} -DVERSION=${version}
      -DPROGRAM=${dir}/Saldomon.exe -DICON=${icon} -DOUTFILE=${output} ${script}
    DEPENDS ${program_target} ${script}
    COMMENT "The installer ${output}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${output})
  add_dependencies(${target} saldomon_gui_win32_pictures)
  set(${target}_file ${output} PARENT_SCOPE)
  set(${target}_program ${dir}/Saldomon.exe PARENT_SCOPE)
  set_property(GLOBAL PROPERTY ${target}_file ${output})
  set_property(GLOBAL PROPERTY ${target}_program ${dir}/Saldomon.exe)
endfunction()
