# The desktop's caches of a data folder (<prefix>/share), refreshed by the
# install and the uninstall steps alike, so that what a desktop knows of the
# "*.gsvn2" file type, the program that opens it and its icon is what the
# folder holds: the MIME database (update-mime-database, from shared-mime-info),
# the desktop entries' MIME cache (update-desktop-database, from
# desktop-file-utils) and, where the folder has one, the hicolor icon cache
# (gtk-update-icon-cache).
#
# Included by the install code and by uninstall.cmake; a tool that is missing
# or fails is told, and the other caches are still refreshed.

function(glossavan_refresh_cache share what tool package)
    find_program(program ${tool} NO_CACHE)
    if(NOT program)
        message(WARNING "${tool} was not found (Debian package ${package}): ${what} in ${share} was not refreshed")
        return()
    endif()
    execute_process(COMMAND ${program} ${ARGN} RESULT_VARIABLE failed OUTPUT_VARIABLE said ERROR_VARIABLE said)
    if(failed)
        message(WARNING "${tool} failed (${failed}): ${what} in ${share} was not refreshed\n${said}")
    endif()
endfunction()

function(glossavan_refresh_desktop_caches share)
    if(IS_DIRECTORY "${share}/mime/packages")
        glossavan_refresh_cache("${share}" "the MIME database" update-mime-database shared-mime-info
                                "${share}/mime")
    endif()
    if(IS_DIRECTORY "${share}/applications")
        glossavan_refresh_cache("${share}" "the desktop entries' MIME cache" update-desktop-database
                                desktop-file-utils -q "${share}/applications")
    endif()
    # A folder without an icon cache has its icons looked up one by one; one is
    # made only where there is one already, lest a cache made here miss what
    # others install later.
    if(EXISTS "${share}/icons/hicolor/icon-theme.cache")
        glossavan_refresh_cache("${share}" "the icon cache" gtk-update-icon-cache gtk-update-icon-cache
                                -q -f -t "${share}/icons/hicolor")
    endif()
endfunction()
