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
# The bundle names its files by relative paths, so another checkout of the
# same commit hits the compiler cache. A file with flags of its own
# (set_source_files_properties, before or after kx_add_library) compiles on
# its own; a library whose files' file-local names clash asks for SEPARATE.
option(KX_UNITY "Compile each library as one translation unit" OFF)

# Runs at the end of the defining folder, once every source property is set.
function(kx_finish_sources name targets srcs)
  set(plain "")
  set(own "")
  foreach(src IN LISTS srcs)
    get_source_file_property(opts ${src} COMPILE_OPTIONS)
    get_source_file_property(defs ${src} COMPILE_DEFINITIONS)
    get_source_file_property(flags ${src} COMPILE_FLAGS)
    if(opts OR defs OR flags)
      list(APPEND own ${src})
    else()
      list(APPEND plain ${src})
    endif()
  endforeach()
  list(LENGTH plain count)
  if(count GREATER 1)
    set(bundle ${CMAKE_CURRENT_BINARY_DIR}/${name}_unity.cpp)
    set(text "// Generated: the sources of ${name}.\n")
    foreach(src IN LISTS plain)
      get_filename_component(abs ${src} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
      file(RELATIVE_PATH rel ${CMAKE_CURRENT_BINARY_DIR} ${abs})
      string(APPEND text "#include \"${rel}\"\n")
    endforeach()
    file(CONFIGURE OUTPUT ${bundle} CONTENT "${text}")
    set(plain ${bundle})
  endif()
  foreach(target IN LISTS targets)
    target_sources(${target} PRIVATE ${plain} ${own})
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      # Bundled files count as included ones, for which GCC would warn of
      # members of file-local types.
      target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
  endforeach()
endfunction()

function(kx_add_library name)
  cmake_parse_arguments(ARG "LINK_VARIANT;SEPARATE" "" "SOURCES;DEPS;PUBLIC_DEPS" ${ARGN})
  set(bundle_later OFF)
  if(KX_UNITY AND NOT ARG_SEPARATE)
    set(bundle_later ON)
  endif()
  set(variants ${name})
  if(ARG_LINK_VARIANT)
    list(APPEND variants ${name}_link)
  endif()
  foreach(target IN LISTS variants)
    if(bundle_later)
      add_library(${target} STATIC)
    else()
      add_library(${target} STATIC ${ARG_SOURCES})
    endif()
    target_compile_options(${target} PRIVATE ${KX_WARNINGS})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    set(deps ${ARG_DEPS})
    if(target MATCHES "_link$")
      target_compile_definitions(${target} PUBLIC KX_TAVRINLINK_BUILD=1)
      set(mapped "")
      foreach(d IN LISTS deps)
        if(TARGET ${d}_link)
          list(APPEND mapped ${d}_link)
        else()
          list(APPEND mapped ${d})
        endif()
      endforeach()
      set(deps ${mapped})
    endif()
    target_link_libraries(${target} PUBLIC ${deps})
  endforeach()
  if(bundle_later)
    cmake_language(EVAL CODE
      "cmake_language(DEFER CALL kx_finish_sources [[${name}]] [[${variants}]] [[${ARG_SOURCES}]])")
  endif()
endfunction()

# Sets <var> to whether any of the targets links a Qt library, directly or
# through its dependencies.
function(kx_links_qt var)
  set(todo ${ARGN})
  set(seen "")
  set(found OFF)
  while(todo AND NOT found)
    list(POP_FRONT todo t)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" t "${t}")
    if(t MATCHES "^Qt6::")
      set(found ON)
    elseif(TARGET ${t} AND NOT t IN_LIST seen)
      list(APPEND seen ${t})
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
    endif()
  endwhile()
  set(${var} ${found} PARENT_SCOPE)
endfunction()

function(kx_add_test name)
  cmake_parse_arguments(ARG "SEPARATE" "" "SOURCES;DEPS" ${ARGN})
  # One translation unit per executable: the test files of a folder share
  # GoogleTest's and Qt's templates, which are then instantiated once (less
  # than half the compile time). The bundle names its files by relative
  # paths, so another checkout of the same commit hits the compiler cache.
  set(bundle ${CMAKE_CURRENT_BINARY_DIR}/${name}_all.cpp)
  set(text "// Generated: the test files of ${name}.\n")
  foreach(src IN LISTS ARG_SOURCES)
    get_filename_component(abs ${src} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    file(RELATIVE_PATH rel ${CMAKE_CURRENT_BINARY_DIR} ${abs})
    string(APPEND text "#include \"${rel}\"\n")
  endforeach()
  file(CONFIGURE OUTPUT ${bundle} CONTENT "${text}")
  if(ARG_SEPARATE)
    # Files whose file-local names clash compile one by one.
    add_executable(${name} ${ARG_SOURCES})
  else()
    add_executable(${name} ${bundle})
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
