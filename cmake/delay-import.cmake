# A system DLL that a program loads when it first calls into it, not when it starts: MSVC's linker does
# it with /DELAYLOAD; MinGW's links against a delay-import library, made here by dlltool from the names
# in the system's own import library.
function(announcer_delay_import target dll)
  if(MSVC)
    target_link_libraries(${target} PUBLIC ${dll} delayimp)
    target_link_options(${target} PUBLIC /DELAYLOAD:${dll}.dll)
    return()
  endif()
  find_library(ANNOUNCER_IMPORT_${dll} NAMES lib${dll}.a REQUIRED)
  execute_process(COMMAND ${CMAKE_NM} ${ANNOUNCER_IMPORT_${dll}} OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
  # The functions' import symbols, "__imp_Name" (64-bit) or "__imp__Name@bytes" (32-bit, stdcall).
  string(REGEX MATCHALL " I __imp_[A-Za-z0-9_@]+" imports "${symbols}")
  set(def "LIBRARY ${dll}.dll\nEXPORTS\n")
  foreach(import ${imports})
    string(REGEX REPLACE "^ I __imp_" "" name "${import}")
    if(CMAKE_SIZEOF_VOID_P EQUAL 4)
      string(REGEX REPLACE "^_" "" name "${name}")
    endif()
    string(APPEND def "${name}\n")
  endforeach()
  set(out "${CMAKE_CURRENT_BINARY_DIR}/delay-import")
  file(MAKE_DIRECTORY "${out}")
  file(WRITE "${out}/${dll}.def" "${def}")
  set(kill_at "")
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(kill_at --kill-at)  # the DLL exports the plain names
  endif()
  # Named from where it is made: the library's symbols take their names from its path as given, so a
  # relative one keeps two builds in different folders alike.
  execute_process(COMMAND ${CMAKE_DLLTOOL} --input-def ${dll}.def --dllname ${dll}.dll ${kill_at}
                          --temp-prefix ${dll}_delayed --output-delaylib lib${dll}_delayed.a
                  WORKING_DIRECTORY "${out}" COMMAND_ERROR_IS_FATAL ANY)
  target_link_libraries(${target} PUBLIC "${out}/lib${dll}_delayed.a")
endfunction()
