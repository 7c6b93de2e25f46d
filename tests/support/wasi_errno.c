/* The errors that web/wasi.js names, as the WebAssembly C library numbers
   and describes them: one line each, name, number and message, separated by
   tabs. Built for wasm32-wasi, it tells the host's tests the numbers from
   the library's own header. */
#include <errno.h>
#include <stdio.h>
#include <string.h>

#define ERROR(name) \
  { #name, name }
static const struct {
  const char* name;
  int number;
} errors[] = {
    ERROR(E2BIG),  ERROR(EACCES), ERROR(EAGAIN), ERROR(EBADF),  ERROR(EDQUOT), ERROR(EFBIG),
    ERROR(EINTR),  ERROR(EINVAL), ERROR(EIO),    ERROR(EISDIR), ERROR(ENOMEM), ERROR(ENOSPC),
    ERROR(ENOSYS), ERROR(ENXIO),  ERROR(EPERM),  ERROR(EPIPE),  ERROR(EROFS),  ERROR(ESPIPE),
};

int main(void) {
  for (size_t i = 0; i < sizeof errors / sizeof errors[0]; i++)
    printf("%s\t%d\t%s\n", errors[i].name, errors[i].number, strerror(errors[i].number));
  return 0;
}
