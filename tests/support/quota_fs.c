/* A FUSE file system that fails as a network file system over its quota
   does: every file in it can be opened, truncated and written, and takes
   every byte, but closing it fails with EDQUOT. A file whose name begins
   with "full" takes no byte either: every write fails with ENOSPC, as on a
   full disk, before its close fails. The programs' tests mount it and write
   their output into it.

       quota_fs MOUNTPOINT      (fuse's options too: -f stays in the foreground) */
#define FUSE_USE_VERSION 31
#include <errno.h>
#include <fuse.h>
#include <string.h>
#include <sys/stat.h>

static int quota_getattr(const char* path, struct stat* st, struct fuse_file_info* fi) {
  (void)fi;
  memset(st, 0, sizeof *st);
  if (strcmp(path, "/") == 0) {
    st->st_mode = S_IFDIR | 0755;
    st->st_nlink = 2;
  } else {
    st->st_mode = S_IFREG | 0644;  // every name is an empty file
    st->st_nlink = 1;
  }
  return 0;
}

static int quota_open(const char* path, struct fuse_file_info* fi) {
  (void)path;
  (void)fi;
  return 0;
}

static int quota_truncate(const char* path, off_t size, struct fuse_file_info* fi) {
  (void)path;
  (void)size;
  (void)fi;
  return 0;
}

static int quota_write(const char* path, const char* data, size_t size, off_t offset,
                       struct fuse_file_info* fi) {
  (void)data;
  (void)offset;
  (void)fi;
  if (strncmp(path, "/full", 5) == 0) return -ENOSPC;
  return (int)size;
}

/* Called at every close(2) of the file, whose result it becomes. */
static int quota_flush(const char* path, struct fuse_file_info* fi) {
  (void)path;
  (void)fi;
  return -EDQUOT;
}

static const struct fuse_operations operations = {
    .getattr = quota_getattr,
    .open = quota_open,
    .truncate = quota_truncate,
    .write = quota_write,
    .flush = quota_flush,
};

int main(int argc, char* argv[]) { return fuse_main(argc, argv, &operations, NULL); }
