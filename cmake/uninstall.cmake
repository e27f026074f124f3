# Removes what an install step put in place, as its manifest lists it, and
# refreshes the desktop's caches of every data folder it took files from, so
# that no file type, program or icon stays known to the desktop without its
# files.
#
#   cmake -DMANIFEST=<build>/install_manifest.txt -DOWN_FOLDER=glossavan -P uninstall.cmake
#
# The program's own data folder (<share>/<OWN_FOLDER>) goes too once it is empty,
# and so does each folder the install made (listed in the manifest with a "/"
# after it), once the caches are refreshed: a folder that holds anything else
# stays. As with the install step, the caches are left alone when staging with
# DESTDIR.

if(NOT DEFINED MANIFEST OR NOT DEFINED OWN_FOLDER)
    message(FATAL_ERROR "usage: cmake -DMANIFEST=<install_manifest.txt> -DOWN_FOLDER=<name> -P uninstall.cmake")
endif()
if(NOT EXISTS "${MANIFEST}")
    message(FATAL_ERROR "${MANIFEST} was not found: nothing was installed from this build")
endif()
include("${CMAKE_CURRENT_LIST_DIR}/desktopcaches.cmake")

file(STRINGS "${MANIFEST}" installed)
set(data_folders "")
set(own_folders "")
set(made_folders "")
foreach(file IN LISTS installed)
    if(file MATCHES "^(.+)/$")
        list(APPEND made_folders "${CMAKE_MATCH_1}")
        continue()
    endif()
    if(EXISTS "${file}" OR IS_SYMLINK "${file}")
        message(STATUS "Removing: ${file}")
        file(REMOVE "${file}")
        if(EXISTS "${file}" OR IS_SYMLINK "${file}")
            # Told, and the rest still removed; the step then fails.
            message(SEND_ERROR "${file} could not be removed (was it installed by another user?)")
        endif()
    endif()
    # <share>/mime/packages/*.xml, <share>/applications/*.desktop, <share>/icons/hicolor/...
    foreach(cached "/mime/packages/[^/]+\\.xml$" "/applications/[^/]+\\.desktop$" "/icons/hicolor/")
        if(file MATCHES "^(.*)${cached}")
            list(APPEND data_folders "${CMAKE_MATCH_1}")
        endif()
    endforeach()
    get_filename_component(folder "${file}" DIRECTORY)
    get_filename_component(name "${folder}" NAME)
    if(name STREQUAL OWN_FOLDER)
        list(APPEND own_folders "${folder}")
    endif()
endforeach()

# rmdir removes a folder only when it is empty: what else is there stays.
function(remove_folder_if_empty folder)
    if(IS_DIRECTORY "${folder}" AND NOT IS_SYMLINK "${folder}")
        execute_process(COMMAND rmdir -- "${folder}" RESULT_VARIABLE kept OUTPUT_QUIET ERROR_QUIET)
        if(NOT kept)
            message(STATUS "Removing: ${folder}")
        endif()
    endif()
endfunction()

list(REMOVE_DUPLICATES own_folders)
foreach(folder IN LISTS own_folders)
    remove_folder_if_empty("${folder}")
endforeach()

if("$ENV{DESTDIR}" STREQUAL "")
    list(REMOVE_DUPLICATES data_folders)
    foreach(share IN LISTS data_folders)
        glossavan_refresh_desktop_caches("${share}")
    endforeach()
endif()

# The deepest first: a folder is empty only once those made in it are gone.
list(SORT made_folders ORDER DESCENDING)
foreach(folder IN LISTS made_folders)
    remove_folder_if_empty("${folder}")
endforeach()
