# What every cross build of the Linux program sets, read by the toolchain
# file of each architecture beside this one after it names: qeb_cpu
# (CMake's processor name), qeb_triplet (the cross compiler's prefix),
# qeb_multiarch (Debian's multiarch name, where the foreign libraries go),
# qeb_qemu (qemu-user's name for the processor) and qeb_debian (Debian's
# name for the architecture, which the Debian package is labelled with). Debian's cross
# compilers (g++-TRIPLET) keep their C library in /usr/TRIPLET, where
# qemu-user looks for the dynamic loader of the test programs, so that
# ctest runs them unchanged.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${qeb_cpu})
set(CMAKE_CXX_COMPILER ${qeb_triplet}-g++)
set(CMAKE_C_COMPILER ${qeb_triplet}-gcc)
set(CMAKE_LIBRARY_ARCHITECTURE ${qeb_multiarch})
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${qeb_qemu}-static;-L;/usr/${qeb_triplet})
