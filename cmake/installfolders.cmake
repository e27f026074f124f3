# The folders an install makes, listed in its manifest so that the uninstall
# step (uninstall.cmake) takes each of them away again once it is empty.
#
# When configuring, glossavan_install_folders(<folder>...) notes folders that
# files are installed to (relative to the prefix, or absolute), and the top
# folder writes them down with glossavan_write_install_folders(<file>). The
# install's first step, glossavan_note_made_folders(<file>), adds each of them
# and each folder on the way to them that does not exist yet to the manifest,
# as its path with a "/" after it, and makes them, readable by all (0755)
# whatever the umask: a folder CMake makes for a file gets the umask's mode.
# The install is expected to write its manifest beside <file>, in the build.

function(glossavan_install_folders)
    set_property(GLOBAL APPEND PROPERTY GLOSSAVAN_INSTALL_FOLDERS ${ARGN})
endfunction()

function(glossavan_write_install_folders file)
    get_property(folders GLOBAL PROPERTY GLOSSAVAN_INSTALL_FOLDERS)
    list(REMOVE_DUPLICATES folders)
    string(REPLACE ";" "\n" folders "${folders}")
    file(WRITE "${file}" "${folders}\n")
endfunction()

# A macro: the manifest's list is a variable of the install script itself.
macro(glossavan_note_made_folders file)
    file(STRINGS "${file}" glossavan_folders)
    set(glossavan_made "")
    foreach(glossavan_folder IN LISTS glossavan_folders)
        if(NOT IS_ABSOLUTE "${glossavan_folder}")
            set(glossavan_folder "${CMAKE_INSTALL_PREFIX}/${glossavan_folder}")
        endif()
        set(glossavan_folder "$ENV{DESTDIR}${glossavan_folder}")
        while(NOT EXISTS "${glossavan_folder}" AND NOT IS_SYMLINK "${glossavan_folder}")
            list(APPEND glossavan_made "${glossavan_folder}")
            get_filename_component(glossavan_folder "${glossavan_folder}" DIRECTORY)
        endwhile()
    endforeach()
    # An install again over one from this build keeps those its manifest
    # lists, where they still are (the manifest of the build is written anew).
    get_filename_component(glossavan_build "${file}" DIRECTORY)
    if(CMAKE_INSTALL_COMPONENT)
        set(glossavan_manifest "${glossavan_build}/install_manifest_${CMAKE_INSTALL_COMPONENT}.txt")
    else()
        set(glossavan_manifest "${glossavan_build}/install_manifest.txt")
    endif()
    if(EXISTS "${glossavan_manifest}")
        file(STRINGS "${glossavan_manifest}" glossavan_installed REGEX "/$")
        foreach(glossavan_folder IN LISTS glossavan_installed)
            string(REGEX REPLACE "/$" "" glossavan_folder "${glossavan_folder}")
            if(IS_DIRECTORY "${glossavan_folder}")
                list(APPEND glossavan_made "${glossavan_folder}")
            endif()
        endforeach()
    endif()
    list(REMOVE_DUPLICATES glossavan_made)
    list(SORT glossavan_made)  # each folder after the one it is in
    foreach(glossavan_folder IN LISTS glossavan_made)
        list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${glossavan_folder}/")
        file(MAKE_DIRECTORY "${glossavan_folder}")
        file(CHMOD "${glossavan_folder}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
             GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    endforeach()
endmacro()
