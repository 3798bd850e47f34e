# One warnings list and the sanitizer flags for every target of the project.
set(EXTRUN_WARNINGS -Wall -Wextra $<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor>
    -Wno-missing-field-initializers
    $<$<CXX_COMPILER_ID:GNU>:-Wshadow=local>)
if(EXTRUN_WERROR)
  list(APPEND EXTRUN_WARNINGS -Werror)
endif()
# Clang checks every GUARDED_BY, REQUIRES and lock (orb/io/thread_annotations.h); a breach is an
# error.
if(EXTRUN_THREAD_SAFETY)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "EXTRUN_THREAD_SAFETY needs clang (CXX=clang++)")
  endif()
  list(APPEND EXTRUN_WARNINGS -Wthread-safety -Werror=thread-safety)
endif()

set(EXTRUN_SANITIZER_FLAGS "")
if(EXTRUN_ASAN)
  set(EXTRUN_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
elseif(EXTRUN_TSAN)
  set(EXTRUN_SANITIZER_FLAGS -fsanitize=thread -fno-omit-frame-pointer)
endif()
if(EXTRUN_SANITIZER_FLAGS)
  # GCC 12 reports false maybe-uninitialized warnings inside <regex> under the sanitizers.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    list(APPEND EXTRUN_WARNINGS -Wno-maybe-uninitialized)
  endif()
  add_compile_options(${EXTRUN_SANITIZER_FLAGS})
  add_link_options(${EXTRUN_SANITIZER_FLAGS})
  # The vptr check asks every object the host calls through an interface pointer for its C++
  # type information. A component need not have any (one written in C lays its tables out by
  # hand), so the check would stop the host on its first call into such a component.
  if(EXTRUN_ASAN)
    add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-fno-sanitize=vptr>)
  endif()
endif()

# EXTRUN_LTO (off unless asked for): the libraries are compiled for link-time optimization, so
# the extrun program is optimized across them when it is linked: the code of a call is inlined
# and laid out as one piece. With the platform and the host on one CPU, where they share the
# caches, that took a small call from about 8.9 to 8.3 us; across two CPUs, while the machine
# wakes its CPUs fast, the host's spin then catches the next request later (4.9 to 5.3 us against
# 4.3 to 4.9 us), so it is not the default. Every program and test that links the libraries is
# optimized so too. Never in sanitizer, fuzz, cross and unoptimized builds, nor for libraries
# with ORDINARY_OBJECTS.
set(EXTRUN_LTO_ACTIVE OFF)
if(EXTRUN_LTO AND NOT EXTRUN_SANITIZER_FLAGS AND NOT EXTRUN_FUZZ AND NOT CMAKE_CROSSCOMPILING
   AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU"
   AND CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
  include(CheckIPOSupported)
  check_ipo_supported(RESULT EXTRUN_LTO_ACTIVE LANGUAGES CXX)
endif()
set(EXTRUN_LTO_FLAGS $<$<BOOL:${EXTRUN_LTO_ACTIVE}>:-flto=auto>)
if(EXTRUN_LTO_ACTIVE)
  message(STATUS "extrun: link-time optimization on (EXTRUN_LTO)")
endif()

# extrun_library(NAME [ORDINARY_OBJECTS] SOURCES a.cc b.cc DEPS other_target...)
# A static library of one layer; its include root is src/ so that headers are included as
# "orb/io/io.h", "transport/msg_read_writer.h" and so on. ORDINARY_OBJECTS: its objects go into
# the installed platform archive too, which programs outside this build link without link-time
# optimization, so they are never compiled for it.
function(extrun_library name)
  cmake_parse_arguments(ARG "ORDINARY_OBJECTS" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(${name} PRIVATE ${EXTRUN_WARNINGS})
  if(EXTRUN_LTO_ACTIVE AND NOT ARG_ORDINARY_OBJECTS)
    target_compile_options(${name} PRIVATE -flto=auto)
    target_link_options(${name} INTERFACE -flto=auto)
  endif()
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# extrun_emulated(OUTPUT TARGET)
# In a cross build, writes the script OUTPUT that runs the program of TARGET under the emulator
# (CMAKE_CROSSCOMPILING_EMULATOR as it stands at the call), for a test that has to start a
# target program itself: the kernel starts only host programs.
function(extrun_emulated output target)
  set(words "")
  foreach(word IN LISTS CMAKE_CROSSCOMPILING_EMULATOR)
    string(APPEND words "'${word}' ")
  endforeach()
  file(GENERATE OUTPUT ${output}
    CONTENT "#!/bin/sh\nexec ${words}'$<TARGET_FILE:${target}>' \"$@\"\n"
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                     WORLD_READ WORLD_EXECUTE)
endfunction()

# extrun_test(NAME SOURCES a_test.cc DEPS lib... [LABELS l...] [RESOURCE_LOCK r...])
# A GoogleTest binary whose cases CTest runs one by one.
function(extrun_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LABELS;RESOURCE_LOCK;ENVIRONMENT" ${ARGN})
  if(NOT EXTRUN_TESTS)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${EXTRUN_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  set(props TIMEOUT 120)
  if(ARG_RESOURCE_LOCK)
    list(APPEND props RESOURCE_LOCK "${ARG_RESOURCE_LOCK}")
    # Tests that create the trace marker make every host started meanwhile write a trace:
    # scripts/test.sh runs them on their own, after the rest of the suite.
    if("extrun_marker" IN_LIST ARG_RESOURCE_LOCK)
      list(APPEND ARG_LABELS marker)
    endif()
  endif()
  if(ARG_LABELS)
    list(APPEND props LABELS "${ARG_LABELS}")
  endif()
  if(ARG_ENVIRONMENT)
    list(APPEND props ENVIRONMENT "${ARG_ENVIRONMENT}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
endfunction()
