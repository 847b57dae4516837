// The disk's cost of one synchronous page write, apart from the database engine: THREADS
// threads each write COUNT blocks of SIZE bytes with O_DSYNC (and O_DIRECT when DIRECT is 1)
// into a file already written with zeros, as the engine writes its pages with forced writes.
//
//     bench_sync_writes FILE THREADS COUNT SIZE DIRECT
//
// FILE is made (THREADS * COUNT * SIZE bytes of zeros, flushed) before the timed writes.
#define _GNU_SOURCE
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static int fd;
static long count;
static size_t size;

static void* writeBlocks(void* arg) {
    const long thread = (long)arg;
    void* block = NULL;
    if (posix_memalign(&block, 4096, size) != 0) exit(1);
    memset(block, (int)thread + 1, size);
    for (long i = 0; i < count; ++i) {
        const off_t offset = (off_t)(thread * count + i) * (off_t)size;
        if (pwrite(fd, block, size, offset) != (ssize_t)size) {
            perror("pwrite");
            exit(1);
        }
    }
    free(block);
    return NULL;
}

int main(int argc, char** argv) {
    if (argc != 6) {
        fprintf(stderr, "usage: %s FILE THREADS COUNT SIZE DIRECT\n", argv[0]);
        return 2;
    }
    const int threads = atoi(argv[2]);
    count = atol(argv[3]);
    size = (size_t)atol(argv[4]);
    const int direct = atoi(argv[5]);
    if (threads < 1 || threads > 64 || count < 1 || size < 4096 || size % 4096) return 2;

    // Written once with zeros and flushed: the engine's pages land in space it initialised.
    int init = open(argv[1], O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (init < 0) {
        perror("open");
        return 1;
    }
    char* zeros = calloc(1, 1 << 20);
    for (off_t left = (off_t)threads * count * (off_t)size; left > 0; left -= 1 << 20)
        if (write(init, zeros, left < (1 << 20) ? (size_t)left : (size_t)(1 << 20)) < 0) return 1;
    fsync(init);
    close(init);
    free(zeros);

    fd = open(argv[1], O_RDWR | O_DSYNC | (direct ? O_DIRECT : 0));
    if (fd < 0) {
        perror("open");
        return 1;
    }
    struct timespec start, end;
    clock_gettime(CLOCK_MONOTONIC, &start);
    pthread_t ids[64];
    for (long t = 0; t < threads; ++t)
        pthread_create(&ids[t], NULL, writeBlocks, (void*)t);
    for (int t = 0; t < threads; ++t)
        pthread_join(ids[t], NULL);
    clock_gettime(CLOCK_MONOTONIC, &end);
    const double secs = (double)(end.tv_sec - start.tv_sec) + (end.tv_nsec - start.tv_nsec) / 1e9;
    const double writes = (double)threads * (double)count;
    printf("%d thread(s), %zu-byte writes, %s: %.1f us per write, %.0f writes/s, %.0f MB/s\n",
           threads, size, direct ? "O_DSYNC|O_DIRECT" : "O_DSYNC", secs * 1e6 / writes,
           writes / secs, writes * (double)size / secs / 1e6);
    close(fd);
    return 0;
}
