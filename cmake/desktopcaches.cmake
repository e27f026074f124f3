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
    # Readable by all, as what the install puts in place, whatever the umask.
    execute_process(COMMAND sh -c "umask 022 && exec \"$0\" \"$@\"" ${program} ${ARGN}
                    RESULT_VARIABLE failed OUTPUT_VARIABLE said ERROR_VARIABLE said)
    if(failed)
        message(WARNING "${tool} failed (${failed}): ${what} in ${share} was not refreshed\n${said}")
    endif()
endfunction()

# A cache that would describe nothing (no MIME package, no desktop entry left
# after an uninstall) is removed rather than refreshed, so that the folders
# the install made can go.
function(glossavan_refresh_desktop_caches share)
    file(GLOB packages "${share}/mime/packages/*.xml")
    if(packages)
        glossavan_refresh_cache("${share}" "the MIME database" update-mime-database shared-mime-info
                                "${share}/mime")
        # It leaves the folder of a media type none of the packages has any more.
        file(GLOB media LIST_DIRECTORIES true "${share}/mime/*")
        foreach(folder IN LISTS media)
            file(GLOB held "${folder}/*")
            if(IS_DIRECTORY "${folder}" AND NOT held AND NOT folder STREQUAL "${share}/mime/packages")
                file(REMOVE_RECURSE "${folder}")
            endif()
        endforeach()
    elseif(IS_DIRECTORY "${share}/mime/packages")
        # All of <share>/mime but packages/ is made from the packages.
        file(GLOB generated LIST_DIRECTORIES true "${share}/mime/*")
        list(REMOVE_ITEM generated "${share}/mime/packages")
        if(generated)
            file(REMOVE_RECURSE ${generated})
        endif()
    endif()
    file(GLOB_RECURSE entries "${share}/applications/*.desktop")
    if(entries)
        glossavan_refresh_cache("${share}" "the desktop entries' MIME cache" update-desktop-database
                                desktop-file-utils -q "${share}/applications")
    else()
        file(REMOVE "${share}/applications/mimeinfo.cache")
    endif()
    # A folder without an icon cache has its icons looked up one by one; one is
    # made only where there is one already, lest a cache made here miss what
    # others install later.
    if(EXISTS "${share}/icons/hicolor/icon-theme.cache")
        glossavan_refresh_cache("${share}" "the icon cache" gtk-update-icon-cache gtk-update-icon-cache
                                -q -f -t "${share}/icons/hicolor")
    endif()
endfunction()
