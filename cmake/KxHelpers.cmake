# Build helpers shared by every subsystem folder.
#
# kx_add_library(<name> SOURCES ... [DEPS ...] [QT ...] [LINK_VARIANT])
#   One static library per subsystem. With LINK_VARIANT a second library
#   <name>_link is built with KX_TAVRINLINK_BUILD=1: TavrinLink carries its own
#   build of the shared subsystems (other floors, per-thread module state).
#   Its DEPS that have a _link variant are linked in that variant.
#
# kx_add_test(<name> SOURCES ... DEPS ... [SEPARATE])
#   A GoogleTest executable registered with CTest as one test, its files
#   compiled as one translation unit unless SEPARATE is given.
#
# kx_finish_targets(), at the end of the top-level CMakeLists, writes the
# bundles of the libraries (KX_UNITY) and of the tests once every source of
# every target is known.

set(KX_WARNINGS -Wall -Wextra)
# GCC 12 at -O2 warns of overlapping copies inside libstdc++'s inlined string
# assignments and sums where there are none (Debian 12's compiler; fixed in
# GCC 13).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND KX_WARNINGS -Wno-restrict)
endif()

# The code options of every test file (kx_add_test), also those its
# precompiled system headers are built with (tests/CMakeLists.txt). The
# fuzzers need coverage of the code under test, not of the tests. -fPIC
# makes every test position-independent alike: those that link Qt are
# (Qt asks for it), and clang takes a precompiled header only for the same.
set(KX_TEST_CODE_OPTIONS -O0 -g0)
if(KX_BUILD_FUZZ)
  list(APPEND KX_TEST_CODE_OPTIONS -fno-sanitize=fuzzer-no-link)
endif()
option(KX_PCH "Precompile the tests' shared system headers (clang)" OFF)
if(KX_PCH AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  list(APPEND KX_TEST_CODE_OPTIONS -fPIC)
else()
  set(KX_PCH OFF)
endif()

if(SANITIZE)
  set(KX_SAN_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined
                   -fno-omit-frame-pointer)
  add_compile_options(${KX_SAN_FLAGS})
  add_link_options(${KX_SAN_FLAGS})
endif()

# With KX_UNITY (the test command's builds) a library's sources compile as
# one translation unit, so the Qt and standard headers its files share are
# parsed once (CI builds every library in two or three variants, twice).
# kx_finish_targets, at the end of the top-level CMakeLists, bundles every
# static library of the project, with the files added later by
# target_sources, also the libraries made with a plain add_library. The bundle
# names its files by relative paths, so another checkout of the same commit
# hits the compiler cache. A file with flags of its own
# (set_source_files_properties) compiles on its own; a library whose files'
# file-local names clash asks for SEPARATE (the target property KX_SEPARATE).
option(KX_UNITY "Compile each library as one translation unit" OFF)

# Writes <var> the bundle of <srcs> (absolute paths) at <file>.
function(kx_write_bundle file what srcs)
  get_filename_component(dir ${file} DIRECTORY)
  set(text "// Generated: the ${what}.\n")
  foreach(abs IN LISTS srcs)
    file(RELATIVE_PATH rel ${dir} ${abs})
    string(APPEND text "#include \"${rel}\"\n")
  endforeach()
  file(CONFIGURE OUTPUT ${file} CONTENT "${text}")
endfunction()

# Splits the C++ sources of <target> into those that can share a bundle
# (<plain>, absolute paths) and the rest (<rest>, as the target names them:
# files with options of their own, generated expressions, other languages).
function(kx_split_sources target plain rest)
  get_target_property(srcs ${target} SOURCES)
  get_target_property(dir ${target} SOURCE_DIR)
  set(p "")
  set(r "")
  if(srcs)
    foreach(src IN LISTS srcs)
      if(src MATCHES "\\$<")
        list(APPEND r ${src})
        continue()
      endif()
      get_filename_component(abs ${src} ABSOLUTE BASE_DIR ${dir})
      if(NOT src MATCHES "\\.cpp$")
        list(APPEND r ${abs})
        continue()
      endif()
      get_source_file_property(opts ${abs} TARGET_DIRECTORY ${target} COMPILE_OPTIONS)
      get_source_file_property(defs ${abs} TARGET_DIRECTORY ${target} COMPILE_DEFINITIONS)
      get_source_file_property(flags ${abs} TARGET_DIRECTORY ${target} COMPILE_FLAGS)
      get_source_file_property(gen ${abs} TARGET_DIRECTORY ${target} GENERATED)
      if(opts OR defs OR flags OR gen)
        list(APPEND r ${abs})
      else()
        list(APPEND p ${abs})
      endif()
    endforeach()
  endif()
  # A file of another folder beside the library's own files (a source that
  # two libraries share, such as graph/displaycolours.cpp in statefile_link)
  # stays its own archive member: the linker takes it only where its symbols
  # are missing, and one executable may link both libraries. A library made
  # only of another folder's files (Synthan's builds) is bundled whole.
  set(own "")
  set(foreign "")
  foreach(abs IN LISTS p)
    string(FIND "${abs}" "${dir}/" at)
    if(at EQUAL 0)
      list(APPEND own ${abs})
    else()
      list(APPEND foreign ${abs})
    endif()
  endforeach()
  if(own AND foreign)
    set(p ${own})
    list(APPEND r ${foreign})
  endif()
  set(${plain} ${p} PARENT_SCOPE)
  set(${rest} ${r} PARENT_SCOPE)
endfunction()

# Every buildsystem target defined in <dir> and the folders below it.
function(kx_targets_below var dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    kx_targets_below(below ${sub})
    list(APPEND targets ${below})
  endforeach()
  set(${var} ${targets} PARENT_SCOPE)
endfunction()

# Replaces the plain sources of <target> by one bundle <file>, which gets
# <options> (the precompiled headers) as its own.
function(kx_bundle_target target file what)
  cmake_parse_arguments(ARG "" "" "OPTIONS" ${ARGN})
  kx_split_sources(${target} plain rest)
  if(NOT plain)
    return()
  endif()
  kx_write_bundle(${file} "${what}" "${plain}")
  set_property(TARGET ${target} PROPERTY SOURCES ${rest} ${file})
  if(ARG_OPTIONS)
    set_property(SOURCE ${file} TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_OPTIONS
                 ${ARG_OPTIONS})
  endif()
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # Bundled files count as included ones, for which GCC would warn of
    # members of file-local types.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

function(kx_add_library name)
  cmake_parse_arguments(ARG "LINK_VARIANT;SEPARATE" "" "SOURCES;DEPS;PUBLIC_DEPS" ${ARGN})
  set(variants ${name})
  if(ARG_LINK_VARIANT)
    list(APPEND variants ${name}_link)
  endif()
  foreach(target IN LISTS variants)
    add_library(${target} STATIC ${ARG_SOURCES})
    if(ARG_SEPARATE)
      set_target_properties(${target} PROPERTIES KX_SEPARATE ON)
    endif()
    target_compile_options(${target} PRIVATE ${KX_WARNINGS})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    set(deps ${ARG_DEPS})
    if(target MATCHES "_link$")
      target_compile_definitions(${target} PUBLIC KX_TAVRINLINK_BUILD=1)
      # Chosen when the build is generated, not here: a dependency whose
      # variant is defined further down (later in the folder, or in a folder
      # added later) would otherwise bring its plain build into TavrinLink,
      # beside the variant, and the two builds' module state would clash.
      set(mapped "")
      foreach(d IN LISTS deps)
        if(d MATCHES "^[A-Za-z0-9_]+$")
          list(APPEND mapped "$<IF:$<TARGET_EXISTS:${d}_link>,${d}_link,${d}>")
        else()
          list(APPEND mapped ${d})
        endif()
      endforeach()
      set(deps ${mapped})
    endif()
    target_link_libraries(${target} PUBLIC ${deps})
  endforeach()
endfunction()

# Sets <var> to every name the targets link, directly or through their
# dependencies (targets, imported or not, and plain library names), the
# targets themselves first.
function(kx_link_closure var)
  set(todo ${ARGN})
  set(seen "")
  while(todo)
    list(POP_FRONT todo t)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" t "${t}")
    # A TavrinLink build's dependency, as kx_add_library names it.
    if(t MATCHES "^\\$<IF:\\$<TARGET_EXISTS:([A-Za-z0-9_]+)_link>,")
      set(t ${CMAKE_MATCH_1})
      if(TARGET ${t}_link)
        set(t ${t}_link)
      endif()
    endif()
    if(t IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${t})
    if(NOT TARGET ${t})
      continue()
    endif()
    get_target_property(libs ${t} INTERFACE_LINK_LIBRARIES)
    if(libs)
      list(APPEND todo ${libs})
    endif()
    get_target_property(type ${t} TYPE)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(libs ${t} LINK_LIBRARIES)
      if(libs)
        list(APPEND todo ${libs})
      endif()
    endif()
  endwhile()
  set(${var} ${seen} PARENT_SCOPE)
endfunction()

# Sets <var> to whether any of the targets links a library whose name
# matches <pattern>, directly or through its dependencies.
function(kx_links_matching var pattern)
  kx_link_closure(names ${ARGN})
  set(found OFF)
  foreach(n IN LISTS names)
    if(n MATCHES "${pattern}")
      set(found ON)
      break()
    endif()
  endforeach()
  set(${var} ${found} PARENT_SCOPE)
endfunction()

# Sets <var> to the project's static libraries that the targets link,
# directly or through their dependencies.
function(kx_linked_libraries var)
  kx_link_closure(names ${ARGN})
  set(found "")
  foreach(t IN LISTS names)
    if(TARGET ${t})
      get_target_property(imported ${t} IMPORTED)
      get_target_property(type ${t} TYPE)
      if(NOT imported AND type STREQUAL "STATIC_LIBRARY")
        list(APPEND found ${t})
      endif()
    endif()
  endforeach()
  set(${var} ${found} PARENT_SCOPE)
endfunction()

# Sets <var> to whether any of the targets links a Qt library, directly or
# through its dependencies.
function(kx_links_qt var)
  kx_links_matching(found "^Qt6::" ${ARGN})
  set(${var} ${found} PARENT_SCOPE)
endfunction()

# Precompiles <header> of folder BASE (with the headers ALSO it includes)
# with FLAGS and sets <var> to the compiled header's path. The headers and
# their compiled form live at a path named by their content and flags, under
# KX_PCH_DIR, outside the checkout, and are compiled in that folder: clang
# writes the folders of the header, of its output and of the compile into
# the compiled header, and only then does another checkout of the same
# commit hit the compiler cache for the files that load it. The FLAGS are
# the code-generation options of the files that load it: clang takes a
# precompiled header only with the same ones (position independence,
# sanitizers, errno of the math functions); it takes other macros and the
# optimisation level. The templates the headers use are instantiated in the
# compiled header (-fpch-instantiate-templates, as CMake's own precompiled
# headers do), not again in every file.
set(KX_PCH_DIR "/var/tmp/kx52-pch" CACHE PATH "Where the precompiled headers are kept")
function(kx_precompile_headers var header)
  cmake_parse_arguments(ARG "" "BASE" "FLAGS;ALSO" ${ARGN})
  set(text "")
  foreach(h IN LISTS header ARG_ALSO)
    file(READ ${ARG_BASE}/${h} content)
    string(APPEND text "${content}")
  endforeach()
  set(flags ${ARG_FLAGS} -fpch-instantiate-templates)
  string(MD5 key "${CMAKE_CXX_COMPILER} ${CMAKE_CXX_COMPILER_VERSION} ${flags} ${text}")
  set(dir ${KX_PCH_DIR}/${key})
  set(pch ${dir}/${header}.pch)
  set(copies "")
  set(sources "")
  foreach(h IN LISTS header ARG_ALSO)
    list(APPEND copies COMMAND ${CMAKE_COMMAND} -E copy_if_different ${ARG_BASE}/${h} ${dir}/${h})
    list(APPEND sources ${ARG_BASE}/${h})
  endforeach()
  # Written aside and renamed, so a build of another checkout never reads a
  # half-written file.
  add_custom_command(OUTPUT ${pch}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    ${copies}
    COMMAND ${CMAKE_COMMAND} -E chdir ${dir}
            ${CMAKE_CXX_COMPILER} ${flags} -Xclang -fno-pch-timestamp -x c++-header
            ${dir}/${header} -MD -MF ${pch}.d -MT ${pch} -o ${pch}.tmp
    COMMAND ${CMAKE_COMMAND} -E rename ${pch}.tmp ${pch}
    DEPENDS ${sources}
    DEPFILE ${pch}.d
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    COMMENT "Precompiling the headers ${header}"
    VERBATIM)
  set(${var} ${pch} PARENT_SCOPE)
endfunction()

# The compile flags of the current folder's build type and options, for
# kx_precompile_headers, followed by <extra>.
function(kx_pch_flags var)
  string(TOUPPER "${CMAKE_BUILD_TYPE}" kind)
  separate_arguments(flags UNIX_COMMAND "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${kind}}")
  get_property(dir_options DIRECTORY ${PROJECT_SOURCE_DIR} PROPERTY COMPILE_OPTIONS)
  list(APPEND flags ${dir_options} ${ARGN} ${CMAKE_CXX20_STANDARD_COMPILE_OPTION})
  set(${var} ${flags} PARENT_SCOPE)
endfunction()

# The Qt folders and macros a precompiled header of Qt's widgets is built
# with: <dirs> the include folders, <flags> the macros and -isystem options.
function(kx_qt_widgets_flags dirs flags)
  set(qt_dirs "")
  foreach(qt IN ITEMS Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Platform)
    get_target_property(d ${qt} INTERFACE_INCLUDE_DIRECTORIES)
    list(APPEND qt_dirs ${d})
  endforeach()
  list(REMOVE_DUPLICATES qt_dirs)
  set(f -DQT_NO_VERSION_TAGGING -DQT_CORE_LIB -DQT_GUI_LIB -DQT_WIDGETS_LIB -DQT_NO_DEBUG)
  foreach(d IN LISTS qt_dirs)
    list(APPEND f -isystem ${d})
  endforeach()
  set(${dirs} ${qt_dirs} PARENT_SCOPE)
  set(${flags} ${f} PARENT_SCOPE)
endfunction()

function(kx_add_test name)
  cmake_parse_arguments(ARG "SEPARATE" "" "SOURCES;DEPS" ${ARGN})
  # One translation unit per executable: the test files of a folder share
  # GoogleTest's and Qt's templates, which are then instantiated once (less
  # than half the compile time). kx_finish_targets writes the bundle, also of
  # the files added later with target_sources; it names its files by
  # relative paths, so another checkout of the same commit hits the compiler
  # cache. SEPARATE: files whose file-local names clash compile one by one.
  add_executable(${name} ${ARG_SOURCES})
  if(NOT ARG_SEPARATE)
    set_target_properties(${name} PROPERTIES KX_TEST_BUNDLE ON)
  endif()
  # Test sources are template-heavy (GoogleTest tables): unoptimised and
  # without debug information they compile in about two thirds of the time
  # (half under the sanitizers), which CI's two cores feel; the code under
  # test keeps the build type's flags and line tables, and a failed
  # expectation names its file and line by itself.
  # The bundle makes every test file an included one, for which GCC would
  # warn of file-local fixtures; they stay file-local on purpose.
  target_compile_options(${name} PRIVATE ${KX_WARNINGS} ${KX_TEST_CODE_OPTIONS}
                         -include ${PROJECT_SOURCE_DIR}/tests/test_paths.h)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
  endif()
  if(KX_TEST_PCH)
    add_dependencies(${name} kx_test_pch)
    kx_links_qt(qt ${ARG_DEPS})
    if(qt)
      target_compile_options(${name} PRIVATE "SHELL:-include-pch ${KX_TEST_PCH_QT}")
      target_include_directories(${name} SYSTEM PRIVATE ${KX_TEST_PCH_QT_INCLUDES})
    else()
      target_compile_options(${name} PRIVATE "SHELL:-include-pch ${KX_TEST_PCH}")
    endif()
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} kx_test_paths
                        GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    KX_SOURCE_DIR=kKxTestSourceDir KX_BINARY_DIR=kKxTestBinaryDir)
  # One CTest test per executable: a process start costs about a tenth of a
  # second (a quarter under the sanitizers: Qt, the test tables built at
  # start-up, the runtimes), more than most suites take to run. The number
  # of test definitions is the cost hint, so that with no timings recorded
  # yet (a fresh checkout) the long executables start first.
  set(cost 0)
  foreach(src IN LISTS ARG_SOURCES)
    get_filename_component(abs ${src} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    file(STRINGS ${abs} defs REGEX "^(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)\\(")
    list(LENGTH defs n)
    math(EXPR cost "${cost} + ${n}")
  endforeach()
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;KX_TEST=1" COST ${cost})
endfunction()

# Writes the bundles once every target has all its sources: each static
# library's plain files as one translation unit (KX_UNITY, not SEPARATE),
# each test executable's files as one (kx_add_test, not SEPARATE). With
# KX_PCH (clang) a library bundle loads precompiled system headers,
# cmake/pch/kx_pch.h, or kx_pch_qt.h for a library that links Qt's widgets:
# a window file spends most of its compile in Qt's headers, and CI compiles
# each library two or three times per pass. A file with options of its own
# compiles alone without them (clang refuses a precompiled header built with
# other floating-point options).
# Options of the libraries that link Qt's widgets (the windows), after the
# build type's: the sanitizer build of scripts/test compiles them at -O0.
# Their code mostly calls Qt's (which is not instrumented), so they run
# little slower, and the instrumented window code compiles in half the time
# of -O1 (a tenth of the sanitizer build's compiling). The checks are the
# same at either level.
set(KX_WINDOWS_CODE_OPTIONS "" CACHE STRING "Extra compile options of the window libraries")

function(kx_finish_targets)
  kx_targets_below(targets ${PROJECT_SOURCE_DIR})
  set(pch "")
  set(pch_qt "")
  if(KX_UNITY AND KX_PCH)
    kx_pch_flags(flags -fPIC)
    kx_qt_widgets_flags(qt_dirs qt_defs)
    set(base ${PROJECT_SOURCE_DIR}/cmake/pch)
    kx_precompile_headers(pch kx_pch.h BASE ${base} FLAGS ${flags})
    kx_precompile_headers(pch_qt kx_pch_qt.h BASE ${base} ALSO kx_pch.h FLAGS ${flags} ${qt_defs})
    add_custom_target(kx_lib_pch DEPENDS ${pch} ${pch_qt})
  endif()
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    get_target_property(bin ${t} BINARY_DIR)
    if(type STREQUAL "STATIC_LIBRARY" AND KX_WINDOWS_CODE_OPTIONS)
      kx_links_matching(widgets "^Qt6::Widgets$" ${t})
      if(widgets)
        target_compile_options(${t} PRIVATE ${KX_WINDOWS_CODE_OPTIONS})
      endif()
    endif()
    if(type STREQUAL "STATIC_LIBRARY" AND KX_UNITY)
      get_target_property(separate ${t} KX_SEPARATE)
      if(separate)
        continue()
      endif()
      set(opts "")
      if(pch)
        kx_links_matching(qt "^Qt6::Widgets$" ${t})
        if(qt)
          set(opts -include-pch ${pch_qt})
        else()
          set(opts -include-pch ${pch})
        endif()
        add_dependencies(${t} kx_lib_pch)
      endif()
      kx_bundle_target(${t} ${bin}/${t}_unity.cpp "sources of ${t}" OPTIONS ${opts})
    elseif(type STREQUAL "EXECUTABLE")
      get_target_property(bundle ${t} KX_TEST_BUNDLE)
      if(bundle)
        kx_bundle_target(${t} ${bin}/${t}_all.cpp "test files of ${t}")
      endif()
    endif()
  endforeach()
endfunction()
