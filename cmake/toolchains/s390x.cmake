# IBM Z, big-endian (Debian's s390x):
# Debian's g++-s390x-linux-gnu, tested under qemu-s390x-static.
set(qeb_cpu s390x)
set(qeb_triplet s390x-linux-gnu)
set(qeb_multiarch s390x-linux-gnu)
set(qeb_qemu s390x)
set(qeb_debian s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux.cmake)
