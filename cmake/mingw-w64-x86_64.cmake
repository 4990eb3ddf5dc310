# Cross-compiles Bravik.exe and its tests for 64-bit Windows with Debian's mingw-w64 (posix
# threads). The runtime is linked statically so that the single Bravik.exe runs on a stock
# Windows without the mingw DLLs; tests run under Wine through the cross-compiling emulator.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(BRAVIK_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${BRAVIK_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${BRAVIK_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${BRAVIK_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${BRAVIK_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# libgcc, libstdc++ and winpthread inside every executable: no DLL has to travel with it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# ctest starts each cross-compiled test through Wine.
find_program(BRAVIK_WINE NAMES wine wine64)
if(BRAVIK_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${BRAVIK_WINE})
endif()
