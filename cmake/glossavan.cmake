# One static library per source folder: every .cpp of the folder, our warnings,
# headers included as "folder/sub/file.h" from src/.
function(glossavan_library name)
    cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    file(GLOB hdrs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    if(NOT srcs)
        # A folder that has no code yet still stands in the dependency graph.
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src ${PROJECT_BINARY_DIR}/generated)
        target_link_libraries(${name} INTERFACE ${A_DEPS})
        return()
    endif()
    add_library(${name} STATIC ${srcs} ${hdrs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_BINARY_DIR}/generated)
    target_link_libraries(${name} PUBLIC ${A_DEPS})
    target_compile_options(${name} PRIVATE -Wall -Wextra -Werror)
endfunction()

# One test program per test folder: every *_test.cpp of the folder, linked with
# the fixtures of tests/support and the libraries named. Each test case is a
# CTest test; Qt runs on its offscreen platform.
function(glossavan_test name)
    cmake_parse_arguments(A "" "" "DEPS;LABELS" ${ARGN})
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
    if(NOT srcs)
        return()
    endif()
    add_executable(${name} ${srcs})
    target_link_libraries(${name} PRIVATE glossavan_testsupport ${A_DEPS} GTest::gtest)
    target_compile_options(${name} PRIVATE -Wall -Wextra -Werror)
    set(props ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300)
    if(A_LABELS)
        list(APPEND props LABELS "${A_LABELS}")
    endif()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
endfunction()
