# Project-wide warning flags for our own code.
function(kav_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()

# kav_logic_library(name DIR dir LIBS ...): a static library of every .cpp in
# the folder (not recursive). Logic libraries link Qt6::Core only; linking
# Qt6::Widgets into one is a configuration error.
function(kav_logic_library name)
  cmake_parse_arguments(ARG "" "DIR" "LIBS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${ARG_DIR}/*.cpp)
  file(GLOB hdrs CONFIGURE_DEPENDS ${ARG_DIR}/*.h)
  add_library(${name} STATIC ${srcs} ${hdrs})
  foreach(lib IN LISTS ARG_LIBS)
    if(lib MATCHES "Widgets|_ui$")
      message(FATAL_ERROR "${name} holds logic and must not link ${lib}")
    endif()
  endforeach()
  target_link_libraries(${name} PUBLIC Qt6::Core ${ARG_LIBS})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  kav_warnings(${name})
endfunction()

# kav_ui_library(name DIR dir LIBS ...): forms and Qt widget code of a folder.
function(kav_ui_library name)
  cmake_parse_arguments(ARG "" "DIR" "LIBS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${ARG_DIR}/*.cpp ${ARG_DIR}/*.ui)
  file(GLOB hdrs CONFIGURE_DEPENDS ${ARG_DIR}/*.h)
  add_library(${name} STATIC ${srcs} ${hdrs})
  set_target_properties(${name} PROPERTIES AUTOMOC ON AUTOUIC ON AUTORCC ON)
  target_link_libraries(${name} PUBLIC Qt6::Core Qt6::Gui Qt6::Widgets ${ARG_LIBS})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  kav_warnings(${name})
endfunction()

# kav_test(name DIR dir... LIBS ...): one GoogleTest program of every .cpp in
# the folders, registered with CTest test by test.
function(kav_test name)
  cmake_parse_arguments(ARG "" "" "DIR;LIBS" ${ARGN})
  list(TRANSFORM ARG_DIR APPEND /*.cpp OUTPUT_VARIABLE globs)
  file(GLOB srcs CONFIGURE_DEPENDS ${globs})
  if(NOT srcs)
    return()
  endif()
  # Every test program resets the process-wide state before each test.
  add_executable(${name} ${srcs} ${CMAKE_SOURCE_DIR}/tests/support/process_reset.cpp)
  set_target_properties(${name} PROPERTIES AUTOMOC ON AUTOUIC ON)
  target_link_libraries(${name} PRIVATE kav_test_support GTest::gtest GTest::gmock kav_test_main ${ARG_LIBS})
  kav_warnings(${name})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
