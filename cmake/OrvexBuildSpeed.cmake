# What makes a clean build cheaper, applied to every target of the tree once it is all declared
# (orvex_speed_up_build() at the end of the top CMakeLists.txt), so a target added later in any
# folder gets it without a line of its own.
#
# - Two precompiled headers, each built once and reused by every target of its kind
#   (REUSE_FROM): cmake/pch-core.h for the targets without widgets, cmake/pch-widgets.h (the core
#   one and QCustomPlot, which brings all of Qt's widgets) for those that link widgets. GCC refuses
#   a precompiled header built with other macros or options and then reads the headers as usual
#   (-Winvalid-pch says so), so a target that does not fit costs time, never correctness. The
#   donors are given the macros every target has (QT_CORE_LIB, QT_NO_DEBUG) and the other modules'
#   include folders only: a QT_SQL_LIB or QT_WIDGETS_LIB of theirs would make the header unusable
#   for a target without that module. QtTest stays out: its headers test QT_WIDGETS_LIB,
#   QT_GUI_LIB and the test folder's QT_TESTCASE_BUILDDIR.
# - The programs of tests/ and bench/, which are never installed, link with lld (gold without
#   it): most of their link time goes into the static libraries' debug information.
# - The sources of tests/ (not the libraries they test, which stay as built for the program) are
#   compiled with -O1 -g1 in RelWithDebInfo: line tables for a backtrace, and half the time of
#   -O2 -g for a test's templates and inline Qt code. GCC uses the -O2 -g precompiled header for
#   them (checked with -H).
# ccache: the precompiled headers need `sloppiness = pch_defines,time_macros` in ccache.conf.

option(ORVEX_PCH "Precompiled headers for the Qt and QCustomPlot headers" ON)

function(_orvex_collect_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    _orvex_collect_targets(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Every library `target` links, through this tree's own libraries.
function(_orvex_link_closure target out)
  set(seen)
  set(todo ${target})
  while(todo)
    list(POP_FRONT todo t)
    if(NOT TARGET ${t})
      continue()
    endif()
    get_target_property(alias ${t} ALIASED_TARGET)
    if(alias)
      set(t ${alias})
    endif()
    set(libs)
    get_target_property(type ${t} TYPE)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(direct ${t} LINK_LIBRARIES)
      if(direct)
        list(APPEND libs ${direct})
      endif()
    endif()
    get_target_property(iface ${t} INTERFACE_LINK_LIBRARIES)
    if(iface)
      list(APPEND libs ${iface})
    endif()
    foreach(lib ${libs})
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" lib "${lib}")
      if(lib MATCHES "^\\$<" OR lib IN_LIST seen)
        continue()
      endif()
      list(APPEND seen ${lib})
      list(APPEND todo ${lib})
    endforeach()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

function(_orvex_pch_donor name header)
  add_library(${name} OBJECT ${PROJECT_SOURCE_DIR}/cmake/pch-donor.cpp)
  set_target_properties(${name} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
  target_link_libraries(${name} PRIVATE Qt6::Core)
  foreach(module ${ARGN})
    target_include_directories(${name} SYSTEM PRIVATE
      $<TARGET_PROPERTY:${module},INTERFACE_INCLUDE_DIRECTORIES>)
  endforeach()
  target_precompile_headers(${name} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/${header})
endfunction()

function(orvex_speed_up_build)
  _orvex_collect_targets(${PROJECT_SOURCE_DIR} targets)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    find_program(ORVEX_LLD ld.lld)
    if(ORVEX_LLD)
      set(fast_linker -fuse-ld=lld)
    else()
      set(fast_linker -fuse-ld=gold)
    endif()
  endif()
  if(ORVEX_PCH)
    _orvex_pch_donor(orvex_pch_core pch-core.h Qt6::Sql)
    _orvex_pch_donor(orvex_pch_widgets pch-widgets.h Qt6::Sql Qt6::Gui Qt6::Widgets
      Qt6::PrintSupport QCustomPlotQt6::QCustomPlotQt6)
  endif()
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|OBJECT_LIBRARY)$")
      continue()
    endif()
    get_target_property(source_dir ${t} SOURCE_DIR)
    if(fast_linker AND type STREQUAL "EXECUTABLE"
        AND source_dir MATCHES "^${PROJECT_SOURCE_DIR}/(tests|bench)(/|$)")
      target_link_options(${t} PRIVATE ${fast_linker})
    endif()
    if(source_dir MATCHES "^${PROJECT_SOURCE_DIR}/tests(/|$)")
      target_compile_options(${t} PRIVATE
        $<$<AND:$<CONFIG:RelWithDebInfo>,$<COMPILE_LANGUAGE:CXX>>:-O1;-g1>)
    endif()
    if(NOT ORVEX_PCH)
      continue()
    endif()
    _orvex_link_closure(${t} libs)
    if(NOT "Qt6::Core" IN_LIST libs)
      continue()
    endif()
    set(donor orvex_pch_core)
    foreach(widgets Qt6::Widgets Qt6::PrintSupport QCustomPlotQt6::QCustomPlotQt6)
      if(widgets IN_LIST libs)
        set(donor orvex_pch_widgets)
      endif()
    endforeach()
    target_precompile_headers(${t} REUSE_FROM ${donor})
    # The moc file of a program whose sources include their own moc output is empty: reading the
    # precompiled header would cost it more than it saves.
    get_target_property(automoc ${t} AUTOMOC)
    if(automoc AND type STREQUAL "EXECUTABLE")
      get_target_property(binary_dir ${t} BINARY_DIR)
      set_source_files_properties(${binary_dir}/${t}_autogen/mocs_compilation.cpp
        TARGET_DIRECTORY ${t} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
  endforeach()
endfunction()
