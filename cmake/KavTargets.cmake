# Precompiled headers: the Qt and standard headers that most files include
# are parsed once per kind of target (logic, widgets, tests, widget_tests) in
# a target of their own and reused by every target of that kind. GCC takes
# one where the target defines every macro that the header was made with
# (more only where the headers never test them; -Winvalid-pch says if not),
# so each kind is made with the fewest Qt modules that its targets all link.
# Clang insists on equal macros, so there each target precompiles its own.
# CI's builds use them; the default build goes without, which shows a file
# that leans on them instead of including what it uses.
option(KAV_PCH "Precompile the common Qt and standard headers" OFF)
set(kav_pch_logic_headers
  <algorithm> <array> <cstdint> <cstring> <functional> <memory> <optional> <string> <vector>
  <QByteArray> <QDate> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash> <QObject> <QPointer> <QString>
  <QStringList>)
set(kav_pch_widgets_headers ${kav_pch_logic_headers}
  <QAction> <QApplication> <QBoxLayout> <QCheckBox> <QComboBox> <QDateEdit> <QDialog> <QEvent> <QFrame>
  <QGridLayout> <QGroupBox> <QHeaderView> <QKeyEvent> <QLabel> <QLineEdit> <QMainWindow> <QMenu> <QMenuBar>
  <QMessageBox> <QPushButton> <QRadioButton> <QScreen> <QStatusBar> <QTableView> <QTimer> <QWidget>)
set(kav_pch_tests_headers ${kav_pch_logic_headers} <gtest/gtest.h>)
set(kav_pch_widget_tests_headers ${kav_pch_widgets_headers} <gtest/gtest.h>)

# ccache caches a file compiled against a precompiled header only when told
# to take the header's macros and __TIME__ as they are (no file uses __TIME__
# or __DATE__); without it every such file would miss the cache.
if(KAV_PCH AND CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache")
  set(CMAKE_CXX_COMPILER_LAUNCHER
      ${CMAKE_COMMAND} -E env CCACHE_SLOPPINESS=pch_defines,time_macros ${CMAKE_CXX_COMPILER_LAUNCHER})
endif()

if(KAV_PCH AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/kav_pch_donor.cpp CONTENT "")
  foreach(kind logic widgets tests widget_tests)
    add_library(kav_pch_${kind} OBJECT ${CMAKE_BINARY_DIR}/kav_pch_donor.cpp)
    target_precompile_headers(kav_pch_${kind} PRIVATE ${kav_pch_${kind}_headers})
  endforeach()
  target_link_libraries(kav_pch_logic PRIVATE Qt6::Core)
  target_link_libraries(kav_pch_widgets PRIVATE Qt6::Widgets)
  target_link_libraries(kav_pch_tests PRIVATE Qt6::Core GTest::gtest)
  target_link_libraries(kav_pch_widget_tests PRIVATE Qt6::Widgets GTest::gtest)
endif()

# kav_precompiled(target KIND): the precompiled headers of that kind.
function(kav_precompiled target kind)
  if(TARGET kav_pch_${kind})
    target_precompile_headers(${target} REUSE_FROM kav_pch_${kind})
  elseif(KAV_PCH)
    target_precompile_headers(${target} PRIVATE ${kav_pch_${kind}_headers})
  endif()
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
  kav_precompiled(${name} logic)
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
  kav_precompiled(${name} widgets)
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
  # A test program links the widgets through a UI library named here.
  if(ARG_LIBS MATCHES "Widgets|_ui(;|$)")
    kav_precompiled(${name} widget_tests)
  else()
    kav_precompiled(${name} tests)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
