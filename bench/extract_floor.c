/* The floor of unpacking a PBX archive, for bench/extract_bench.sh: the
 * archive mapped once, then for each entry an open of its path in the
 * output folder (as pbx extract names it), one write and a close, and
 * nothing else: no check of names or ranges, no progress, no message but
 * the first failure, which ends it. What pbx extract costs above this is
 * the program's own. With THREADS above 1, the entries are dealt to that
 * many threads in turn (entry i to thread i % THREADS), none waiting for
 * another: what that many threads can gain here at best. With a fourth
 * argument, a file that already has an entry's name is replaced: "remove"
 * removes it and creates the new one exclusively (as tar does), "rename"
 * writes the new one under a name of its own beside it and renames that
 * over it; otherwise it is a failure.
 *
 *   extract_floor ARCHIVE DIR [THREADS [remove|rename]]
 */
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

static int32_t Int32At(const unsigned char* p) {
  return (int32_t)((uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 |
                   (uint32_t)p[3] << 24);
}

enum Replace { kNoReplace, kRemove, kRename };
static enum Replace replace = kNoReplace;

static int CreateNew(const char* path) {
  return open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}

/* Writes the entry [start, end) of the mapped archive a as dir/name. */
static int WriteEntry(const char* dir, const char* name, const unsigned char* a, int32_t start,
                      int32_t end) {
  char path[4096], temp[4200];
  snprintf(path, sizeof path, "%s/%s", dir, name);
  temp[0] = 0;
  int out = CreateNew(path);
  if (out < 0 && errno == EEXIST && replace == kRemove) {
    if (unlink(path) != 0) return perror(path), 0;
    out = CreateNew(path);
  } else if (out < 0 && errno == EEXIST && replace == kRename) {
    snprintf(temp, sizeof temp, "%s/.floor-%s", dir, name);
    out = CreateNew(temp);
  }
  if (out < 0) return perror(path), 0;
  const ssize_t size = end - start;
  if (write(out, a + start, (size_t)size) != size) return perror(path), 0;
  if (close(out) != 0) return perror(path), 0;
  if (temp[0] && rename(temp, path) != 0) return perror(path), 0;
  return 1;
}

struct Deal {
  const char* dir;
  const unsigned char* archive;
  int32_t count;
  int threads, turn;
  int ok;
};

static void* WriteDealt(void* arg) {
  struct Deal* deal = arg;
  const unsigned char* a = deal->archive;
  int32_t start = Int32At(a + 12);
  for (int32_t i = 0; i < deal->count; ++i) {
    const unsigned char* record = a + 16 + 16 * i;
    const int32_t end = Int32At(record + 12);
    if (i % deal->threads == deal->turn) {
      char name[13] = {0};
      memcpy(name, record, 12);
      if (!WriteEntry(deal->dir, name, a, start, end)) return NULL;
    }
    start = end;
  }
  deal->ok = 1;
  return NULL;
}

int main(int argc, char** argv) {
  if (argc < 3 || argc > 5) {
    fprintf(stderr, "usage: %s ARCHIVE DIR [THREADS [remove|rename]]\n", argv[0]);
    return 2;
  }
  const int threads = argc >= 4 ? atoi(argv[3]) : 1;
  if (argc == 5) replace = strcmp(argv[4], "rename") == 0 ? kRename : kRemove;
  if (threads < 1 || threads > 64) return fprintf(stderr, "THREADS: 1 to 64\n"), 2;
  const int in = open(argv[1], O_RDONLY | O_CLOEXEC);
  struct stat st;
  if (in < 0 || fstat(in, &st) != 0) return perror(argv[1]), 1;
  const unsigned char* a = mmap(NULL, (size_t)st.st_size, PROT_READ, MAP_PRIVATE, in, 0);
  if (a == MAP_FAILED) return perror(argv[1]), 1;
  const int32_t count = (Int32At(a + 12) - 8) / 16;
  struct Deal deals[64];
  pthread_t ids[64];
  for (int k = 0; k < threads; ++k) {
    deals[k] = (struct Deal){argv[2], a, count, threads, k, 0};
    if (k > 0 && pthread_create(&ids[k], NULL, WriteDealt, &deals[k]) != 0)
      return fprintf(stderr, "no thread\n"), 1;
  }
  WriteDealt(&deals[0]);
  int ok = deals[0].ok;
  for (int k = 1; k < threads; ++k) {
    pthread_join(ids[k], NULL);
    ok = ok && deals[k].ok;
  }
  return ok ? 0 : 1;
}
