if(APPLE)
    set(HV_SYSTEM macos)
else()
    set(HV_SYSTEM linux)
endif()

if(HV_SANITIZE)
    add_compile_options(-fsanitize=${HV_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=${HV_SANITIZE})
endif()

if(HV_FUZZ)
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# What every target of ours is compiled with.
add_library(hv_options INTERFACE)
target_include_directories(hv_options INTERFACE ${PROJECT_SOURCE_DIR})
target_compile_definitions(hv_options INTERFACE _FILE_OFFSET_BITS=64 FUSE_USE_VERSION=26)
target_compile_options(hv_options INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor)
# Apple's headers have warnings of their own that cannot be foreseen from here; they should not stop a build.
target_compile_options(hv_options INTERFACE $<$<NOT:$<PLATFORM_ID:Darwin>>:-Werror>)
# GCC 12 sees overlapping copies in plain std::string concatenation where there are none (GCC bug 105329).
target_compile_options(hv_options INTERFACE $<$<CXX_COMPILER_ID:GNU>:-Wno-restrict>)
target_link_libraries(hv_options INTERFACE Threads::Threads)

# hv_add_library(<name> [<library>...])
# A static library of the current folder's sources (but a main.cpp) and of those in its folder for this system.
function(hv_add_library name)
    file(GLOB sources CONFIGURE_DEPENDS *.cpp ${HV_SYSTEM}/*.cpp)
    list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
    add_library(${name} STATIC ${sources})
    target_link_libraries(${name} PUBLIC hv_options ${ARGN})
endfunction()

# hv_add_tests(<name> [<library>...])
# A test program of the current folder's sources. CTest gives each test a process, and so singletons, of its own.
function(hv_add_tests name)
    file(GLOB sources CONFIGURE_DEPENDS *.cpp ${HV_SYSTEM}/*.cpp)
    add_executable(${name} ${sources})
    target_link_libraries(${name} PRIVATE hv_test_support ${ARGN})
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 900)
endfunction()

if(HV_SANITIZE MATCHES address)
    set(is_program $<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>)
    target_sources(hv_options INTERFACE $<${is_program}:${PROJECT_SOURCE_DIR}/tests/LeakSanitizerSuppressions.cpp>)
endif()
if(HV_SANITIZE MATCHES thread)
    set(is_program $<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>)
    target_sources(hv_options INTERFACE $<${is_program}:${PROJECT_SOURCE_DIR}/tests/ThreadSanitizerSuppressions.cpp>)
endif()
