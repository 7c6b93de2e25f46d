/* A FUSE file system that fails as a network file system over its quota
   does: every file in it can be opened, truncated and written, and takes
   every byte, but closing it fails with EDQUOT. A file whose name begins
   with "full" takes no byte either: every write fails with ENOSPC, as on a
   full disk, before its close fails. The programs' tests mount it and write
   their output into it.

   Below /disk it is a small disk that keeps what is written, in memory,
   up to a quota of bytes over all its files: a write or truncation that
   would grow them past it fails with ENOSPC, and the rest of the disk
   stays as it was; "N EDQUOT" makes it fail with EDQUOT, as a user's
   quota does. Writing a number to /quota sets the quota (none at first).
   /syncs reads, a line a file of the disk, its name and how many times it
   was synced (fsync). The class server's tests keep its data file there.

       quota_fs MOUNTPOINT      (fuse's options too: -f stays in the foreground) */
#define FUSE_USE_VERSION 31
#include <errno.h>
#include <fuse.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

enum { most_files = 32, longest_name = 64 };

static struct {
  char name[longest_name];
  char* data;
  size_t size;
  int used;
  long syncs;
} files[most_files];
static size_t quota = SIZE_MAX, taken;
static int over_quota = ENOSPC;  // what a write past the quota fails with
static pthread_mutex_t disk_lock = PTHREAD_MUTEX_INITIALIZER;

static int on_disk(const char* path) { return strncmp(path, "/disk/", 6) == 0; }

/* The disk's file at `path`, or -1. */
static int file_at(const char* path) {
  for (int i = 0; i < most_files; ++i)
    if (files[i].used && strcmp(files[i].name, path + 6) == 0) return i;
  return -1;
}

/* Makes file i `size` bytes long, within the quota. */
static int resize(int i, size_t size) {
  if (size > files[i].size && (taken >= quota || size - files[i].size > quota - taken))
    return -over_quota;
  char* data = realloc(files[i].data, size ? size : 1);
  if (data == NULL) return -ENOMEM;
  if (size > files[i].size) memset(data + files[i].size, 0, size - files[i].size);
  taken = taken - files[i].size + size;
  files[i].data = data;
  files[i].size = size;
  return 0;
}

static int quota_getattr(const char* path, struct stat* st, struct fuse_file_info* fi) {
  (void)fi;
  memset(st, 0, sizeof *st);
  if (strcmp(path, "/") == 0 || strcmp(path, "/disk") == 0) {
    st->st_mode = S_IFDIR | 0755;
    st->st_nlink = 2;
    return 0;
  }
  st->st_mode = S_IFREG | 0644;  // every name is an empty file, but on the disk
  st->st_nlink = 1;
  if (!on_disk(path)) return 0;
  pthread_mutex_lock(&disk_lock);
  const int i = file_at(path);
  if (i >= 0) st->st_size = (off_t)files[i].size;
  pthread_mutex_unlock(&disk_lock);
  return i >= 0 ? 0 : -ENOENT;
}

static int quota_create(const char* path, mode_t mode, struct fuse_file_info* fi) {
  (void)mode;
  (void)fi;
  if (!on_disk(path) || strlen(path + 6) >= longest_name) return -EACCES;
  pthread_mutex_lock(&disk_lock);
  int i = file_at(path), result = 0;
  if (i < 0) {
    for (i = 0; i < most_files && files[i].used; ++i) {
    }
    if (i == most_files) {
      result = -ENOSPC;
    } else {
      strcpy(files[i].name, path + 6);
      files[i].used = 1;
    }
  }
  pthread_mutex_unlock(&disk_lock);
  return result;
}

static int quota_open(const char* path, struct fuse_file_info* fi) {
  // What /syncs holds is made at each read, whatever its size says.
  if (strcmp(path, "/syncs") == 0) fi->direct_io = 1;
  if (!on_disk(path)) return 0;
  pthread_mutex_lock(&disk_lock);
  const int i = file_at(path);
  pthread_mutex_unlock(&disk_lock);
  return i >= 0 ? 0 : -ENOENT;
}

static int quota_truncate(const char* path, off_t size, struct fuse_file_info* fi) {
  (void)fi;
  if (!on_disk(path)) return 0;
  pthread_mutex_lock(&disk_lock);
  const int i = file_at(path);
  const int result = i < 0 ? -ENOENT : resize(i, (size_t)size);
  pthread_mutex_unlock(&disk_lock);
  return result;
}

static int quota_read(const char* path, char* data, size_t size, off_t offset,
                      struct fuse_file_info* fi) {
  (void)fi;
  if (strcmp(path, "/syncs") == 0) {
    char text[most_files * (longest_name + 24)];
    size_t length = 0;
    pthread_mutex_lock(&disk_lock);
    for (int i = 0; i < most_files; ++i) {
      if (files[i].used)
        length += (size_t)snprintf(text + length, sizeof text - length, "%s %ld\n", files[i].name,
                                   files[i].syncs);
    }
    pthread_mutex_unlock(&disk_lock);
    const size_t at = (size_t)offset < length ? (size_t)offset : length;
    const size_t n = size < length - at ? size : length - at;
    memcpy(data, text + at, n);
    return (int)n;
  }
  if (!on_disk(path)) return 0;
  pthread_mutex_lock(&disk_lock);
  const int i = file_at(path);
  int result = -ENOENT;
  if (i >= 0) {
    const size_t at = (size_t)offset < files[i].size ? (size_t)offset : files[i].size;
    const size_t n = size < files[i].size - at ? size : files[i].size - at;
    memcpy(data, files[i].data + at, n);
    result = (int)n;
  }
  pthread_mutex_unlock(&disk_lock);
  return result;
}

static int quota_write(const char* path, const char* data, size_t size, off_t offset,
                       struct fuse_file_info* fi) {
  (void)fi;
  if (strcmp(path, "/quota") == 0) {
    char number[32] = {0};
    memcpy(number, data, size < sizeof number - 1 ? size : sizeof number - 1);
    pthread_mutex_lock(&disk_lock);
    char* end = NULL;
    quota = strtoull(number, &end, 10);
    over_quota = strstr(end, "EDQUOT") != NULL ? EDQUOT : ENOSPC;
    pthread_mutex_unlock(&disk_lock);
    return (int)size;
  }
  if (on_disk(path)) {
    pthread_mutex_lock(&disk_lock);
    const int i = file_at(path);
    int result = i < 0 ? -ENOENT : 0;
    const size_t end = (size_t)offset + size;
    if (result == 0 && end > files[i].size) result = resize(i, end);
    if (result == 0) {
      memcpy(files[i].data + offset, data, size);
      result = (int)size;
    }
    pthread_mutex_unlock(&disk_lock);
    return result;
  }
  if (strncmp(path, "/full", 5) == 0) return -ENOSPC;
  return (int)size;
}

/* File i gone, its room free. */
static void forget(int i) {
  taken -= files[i].size;
  free(files[i].data);
  memset(&files[i], 0, sizeof files[i]);
}

static int quota_unlink(const char* path) {
  if (!on_disk(path)) return -EACCES;
  pthread_mutex_lock(&disk_lock);
  const int i = file_at(path);
  if (i >= 0) forget(i);
  pthread_mutex_unlock(&disk_lock);
  return i >= 0 ? 0 : -ENOENT;
}

/* A file renamed on the disk, over any file of the new name. The library
   renames a file unlinked while it counts it open to .fuse_hidden..., and
   removes that at its release: so, as on a disk, an unlink succeeds while
   the file is open, or just closed (the kernel sends its release after
   close(2) has returned), and its room is free once it is released. */
static int quota_rename(const char* from, const char* to, unsigned int flags) {
  if (!on_disk(from) || !on_disk(to) || strlen(to + 6) >= longest_name) return -EACCES;
  if (flags != 0) return -EINVAL;
  pthread_mutex_lock(&disk_lock);
  const int i = file_at(from), j = file_at(to);
  if (i >= 0 && j >= 0 && j != i) forget(j);
  if (i >= 0) strcpy(files[i].name, to + 6);
  pthread_mutex_unlock(&disk_lock);
  return i >= 0 ? 0 : -ENOENT;
}

/* Called at every close(2) of the file, whose result it becomes. */
static int quota_flush(const char* path, struct fuse_file_info* fi) {
  (void)fi;
  return on_disk(path) || strcmp(path, "/quota") == 0 || strcmp(path, "/syncs") == 0 ? 0 : -EDQUOT;
}

static int quota_fsync(const char* path, int data_only, struct fuse_file_info* fi) {
  (void)data_only;
  (void)fi;
  if (!on_disk(path)) return 0;
  pthread_mutex_lock(&disk_lock);
  const int i = file_at(path);
  if (i >= 0) ++files[i].syncs;
  pthread_mutex_unlock(&disk_lock);
  return i >= 0 ? 0 : -ENOENT;
}

static const struct fuse_operations operations = {
    .getattr = quota_getattr,
    .create = quota_create,
    .open = quota_open,
    .truncate = quota_truncate,
    .read = quota_read,
    .write = quota_write,
    .unlink = quota_unlink,
    .rename = quota_rename,
    .flush = quota_flush,
    .fsync = quota_fsync,
};

int main(int argc, char* argv[]) { return fuse_main(argc, argv, &operations, NULL); }
