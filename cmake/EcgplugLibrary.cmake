# Links a shared library with exactly the exports its .def (Windows) or version
# script (Linux) names, and nothing beyond the system DLLs on Windows.
function(ecgplug_export_list target def_file map_file)
  if(WIN32)
    target_sources(${target} PRIVATE ${def_file})
    target_link_options(${target} PRIVATE -static -static-libgcc -static-libstdc++
                        -Wl,--kill-at -Wl,--enable-stdcall-fixup)
    target_link_libraries(${target} PRIVATE user32 kernel32)
    set_target_properties(${target} PROPERTIES PREFIX "")
  else()
    # -z now: the loader binds every import when the library is loaded, not at
    # its first use, so the first call pays no symbol lookups.
    target_link_options(${target} PRIVATE -Wl,--version-script=${map_file} -Wl,--no-undefined -Wl,-z,now)
    set_target_properties(${target} PROPERTIES LINK_DEPENDS ${map_file})
  endif()
endfunction()
