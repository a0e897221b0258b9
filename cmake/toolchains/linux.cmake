# What every cross build of the Linux program sets, read by the toolchain
# file of each architecture beside this one after it names: qeb_cpu
# (CMake's processor name), qeb_triplet (the cross compiler's prefix),
# qeb_multiarch (Debian's multiarch name, where the foreign libraries go),
# qeb_qemu (qemu-user's name for the processor) and qeb_debian (Debian's
# name for the architecture, which the Debian package is labelled with). Debian's cross
# compilers (g++-TRIPLET) keep their C library in /usr/TRIPLET, where
# qemu-user looks for the dynamic loader of the test programs, so that
# ctest runs them unchanged. The architecture's own libraries (musl-dev,
# libgtest-dev) are taken from QEB_SYSROOT, a folder their Debian
# packages were unpacked into (dpkg-deb -x), where they are not installed
# on the build machine. qeb_runs_on names the build machines that run the
# program as it is (its emulator is then only for the unit tests, which
# need the cross compiler's dynamic loader).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${qeb_cpu})
set(CMAKE_CXX_COMPILER ${qeb_triplet}-g++)
set(CMAKE_C_COMPILER ${qeb_triplet}-gcc)
set(CMAKE_LIBRARY_ARCHITECTURE ${qeb_multiarch})
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${qeb_qemu}-static;-L;/usr/${qeb_triplet})
if(QEB_SYSROOT)
  list(APPEND CMAKE_FIND_ROOT_PATH ${QEB_SYSROOT})
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QEB_SYSROOT)
