# 64-bit RISC-V (Debian's riscv64):
# Debian's g++-riscv64-linux-gnu, tested under qemu-riscv64-static.
set(qeb_cpu riscv64)
set(qeb_triplet riscv64-linux-gnu)
set(qeb_multiarch riscv64-linux-gnu)
set(qeb_qemu riscv64)
set(qeb_debian riscv64)
include(${CMAKE_CURRENT_LIST_DIR}/linux.cmake)
