# Shared compile settings and the helper that turns a folder into one library target.

# lld links the sanitizer programs of the test build several times faster than the default
# linker, with the same result; every program, library and plug-in of the build uses it where
# the compiler can (HV_LLD=OFF keeps the default).
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld HV_HAVE_LLD)
option(HV_LLD "Link with lld" ${HV_HAVE_LLD})
if(HV_LLD)
  add_link_options(-fuse-ld=lld)
endif()

add_library(hv_options INTERFACE)
target_compile_options(hv_options INTERFACE -Wall -Wextra -Wshadow -Wnon-virtual-dtor
  -Woverloaded-virtual -Wold-style-cast -Wundef -Wformat=2 -Wcast-qual)
# With optimisation GCC 12 reports dozens of null dereferences inside inlined Qt and
# standard-library code that no source line can answer. The Release build is what `make run`
# shows a new user, so it stays quiet there; every other build keeps the check.
target_compile_options(hv_options INTERFACE $<$<NOT:$<CONFIG:Release>>:-Wnull-dereference>)
if(HV_WERROR)
  target_compile_options(hv_options INTERFACE -Werror)
  target_compile_options(hv_options INTERFACE
    $<$<NOT:$<CONFIG:Debug>>:-Wno-error=null-dereference>)
endif()
if(HV_SANITIZE)
  target_compile_options(hv_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(hv_options INTERFACE -fsanitize=address,undefined -fno-sanitize-recover=all)
endif()
if(HV_FUZZ)
  target_compile_options(hv_options INTERFACE
    -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  target_link_options(hv_options INTERFACE -fsanitize=address,undefined)
endif()
target_compile_definitions(hv_options INTERFACE
  QT_NO_KEYWORDS QT_NO_CAST_FROM_BYTEARRAY QT_USE_QSTRINGBUILDER)
# Every target compiles with -pthread (Qt runs threads anyway), so that one precompiled header
# serves libraries that link the keyring (which asks for it) and those that do not.
target_compile_options(hv_options INTERFACE -pthread)
target_link_options(hv_options INTERFACE -pthread)

# Precompiled headers: the Qt, standard-library and test headers most sources include, parsed
# once per family of targets whose flags match, instead of once per source. The core libraries
# (no widgets), the widget libraries with the benchmarks, and the test programs each share one;
# the first target of a family makes it, the others reuse it. A define that only one source
# needs goes on that source, not its target, so that the header is made with the family's flags
# alone. HV_PCH=OFF compiles without them (every source still includes what it uses).
option(HV_PCH "Precompile the Qt, standard-library and test headers" ON)
set(HV_PCH_core <QByteArray> <QCoreApplication> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash>
  <QList> <QObject> <QSet> <QString> <QStringList> <algorithm> <array> <atomic> <cmath>
  <cstdint> <cstring> <functional> <limits> <map> <memory> <mutex> <optional> <unordered_map>
  <utility> <vector>)
set(HV_PCH_widgets ${HV_PCH_core} <QAction> <QApplication> <QBoxLayout> <QComboBox> <QDialog>
  <QFontMetrics> <QGridLayout> <QGuiApplication> <QImage> <QKeyEvent> <QLabel> <QLineEdit>
  <QMenu> <QMouseEvent> <QPainter> <QPointer> <QPushButton> <QScreen> <QTimer> <QWidget>)
set(HV_PCH_tests ${HV_PCH_widgets} <QElapsedTimer> <QProcess> <QTemporaryDir> <gtest/gtest.h>)

# hv_precompile(<target> <family>): the family's precompiled header, made by its first target.
function(hv_precompile target family)
  if(NOT HV_PCH)
    return()
  endif()
  get_property(maker GLOBAL PROPERTY HV_PCH_MAKER_${family})
  if(maker)
    target_precompile_headers(${target} REUSE_FROM ${maker})
  else()
    target_precompile_headers(${target} PRIVATE ${HV_PCH_${family}})
    set_property(GLOBAL PROPERTY HV_PCH_MAKER_${family} ${target})
  endif()
endfunction()

# Every .cpp/.h/.ui of the current folder, and of the named subfolders with everything below
# them (a library's rooms: app/shell, app/pages/project, reports/ui, ...). A form (.ui) is
# compiled by AUTOUIC where a source beside it includes "ui_<name>.h".
function(hv_folder_sources out)
  set(patterns ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
    ${CMAKE_CURRENT_SOURCE_DIR}/*.ui)
  file(GLOB sources CONFIGURE_DEPENDS ${patterns})
  foreach(sub ${ARGN})
    file(GLOB_RECURSE subsources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.cpp
      ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.ui)
    list(APPEND sources ${subsources})
  endforeach()
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

# A file or form added to a folder of an existing build is found when the build runs CMake again
# (CONFIGURE_DEPENDS), but the target's moc and uic step only runs again when a file it read
# before changes. So it also reads a header that names the target's sources, written only when
# the list changes.
function(hv_autogen_follows_sources target)
  get_target_property(sources ${target} SOURCES)
  list(JOIN sources "\n// " names)
  set(list ${CMAKE_CURRENT_BINARY_DIR}/${target}_sources.h)
  file(CONFIGURE OUTPUT ${list} CONTENT "// The sources of ${target}:\n// ${names}\n")
  target_sources(${target} PRIVATE ${list})
endfunction()

# hv_folder_library(<target> [SUBFOLDERS <dirs...>] [PCH core] LIBS <deps...>): every
# .cpp/.h/.ui in the current folder and its named subfolders (a subfolder not made yet is picked
# up once it is); PCH core for a library below the widgets.
function(hv_folder_library target)
  cmake_parse_arguments(ARG "" "PCH" "LIBS;SUBFOLDERS" ${ARGN})
  hv_folder_sources(sources ${ARG_SUBFOLDERS})
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC hv_options ${ARG_LIBS})
  hv_autogen_follows_sources(${target})
  if(NOT ARG_PCH)
    set(ARG_PCH widgets)
  endif()
  hv_precompile(${target} ${ARG_PCH})
endfunction()

# Each test program compiles its sources in batches of HV_UNITY_TESTS_BATCH (one unity source
# that includes them), so that the gtest and Qt templates every test file instantiates are
# parsed and instantiated once per batch instead of once per file. A file's helpers are its own
# (an anonymous namespace or a name of its own); what many share lives in TestSupport.h. GCC
# warns of a type whose base lives in an anonymous namespace of an included file, which every
# file but the first of a batch is; in a test program that has no meaning.
# HV_UNITY_TESTS=OFF compiles each test file alone.
option(HV_UNITY_TESTS "Compile each test program's sources in batches" ON)
set(HV_UNITY_TESTS_BATCH 8 CACHE STRING "Test sources per unity batch")
# That warning is GCC's: a compiler without it (clang) would stop on the unknown option with
# warnings as errors, so the option is asked for only where the compiler knows it.
include(CheckCXXCompilerFlag)
check_cxx_compiler_flag(-Wsubobject-linkage HV_HAVE_WSUBOBJECT_LINKAGE)

# hv_folder_tests(<name> [SUBFOLDERS <dirs...>] LIBS <deps...>): one test program per source
# folder (with the subfolders that mirror its library's rooms), every test discovered for
# CTest.  Tests whose suite or name contains "Locale" also run under de_DE. The suites named
# in SERIAL (a desktop of their own with a window manager whose answers they time) run alone,
# with no other test loading the machine.
function(hv_folder_tests name)
  cmake_parse_arguments(ARG "" "" "LIBS;SUBFOLDERS;SERIAL" ${ARGN})
  hv_folder_sources(sources ${ARG_SUBFOLDERS})
  set(exe test_${name})
  add_executable(${exe} ${sources})
  target_link_libraries(${exe} PRIVATE hv_testmain ${ARG_LIBS})
  hv_autogen_follows_sources(${exe})
  hv_precompile(${exe} tests)
  if(HV_UNITY_TESTS)
    set_target_properties(${exe} PROPERTIES UNITY_BUILD ON
      UNITY_BUILD_BATCH_SIZE ${HV_UNITY_TESTS_BATCH})
    if(HV_HAVE_WSUBOBJECT_LINKAGE)
      target_compile_options(${exe} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
  set(filter "")
  foreach(suite IN LISTS ARG_SERIAL)
    add_test(NAME ${name}.${suite} COMMAND ${exe} --gtest_filter=${suite}.*)
    set_tests_properties(${name}.${suite} PROPERTIES RUN_SERIAL TRUE)
    string(APPEND filter ":${suite}.*")
  endforeach()
  if(filter)
    string(SUBSTRING "${filter}" 1 -1 filter)
    set(filter TEST_FILTER "-${filter}")
  endif()
  # The test main takes the locale from HV_TEST_LOCALE (C by default), so that no
  # environment list has to survive the discovery script.
  gtest_discover_tests(${exe}
    TEST_PREFIX "${name}."
    ${filter}
    DISCOVERY_TIMEOUT 60
    DISCOVERY_MODE PRE_TEST)
  add_test(NAME ${name}.de_DE COMMAND ${exe} --gtest_filter=*Locale*)
  set_tests_properties(${name}.de_DE PROPERTIES ENVIRONMENT "HV_TEST_LOCALE=de_DE.UTF-8")
endfunction()
