/* The floor of starting programs: `spawn_loop PROGRAM COUNT THREADS [pipes]`
 * starts PROGRAM COUNT times with posix_spawn and waits for each, the
 * starts shared among THREADS threads. With `pipes`, each start also gets
 * a pipe for its standard output and one for its standard error, read to
 * their end before the wait, as a runner that captures both must do. */
#define _GNU_SOURCE /* pipe2 */
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

static const char* program;
static long count;
static int with_pipes;
static atomic_long started;
static atomic_int failed;

static void drain(int out, int err) {
    struct pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
    int open_ends = 2;
    char buffer[4096];
    while (open_ends > 0) {
        if (poll(fds, 2, -1) < 0) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            if (read(fds[i].fd, buffer, sizeof buffer) <= 0) {
                fds[i].fd = -1;
                --open_ends;
            }
        }
    }
}

static void run_one(void) {
    char* argv[] = {(char*)program, NULL};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int out[2] = {-1, -1}, err[2] = {-1, -1};
    if (with_pipes) {
        if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
            atomic_store(&failed, 1);
            return;
        }
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    }
    pid_t pid;
    if (posix_spawn(&pid, program, &actions, NULL, argv, environ) != 0) atomic_store(&failed, 1);
    posix_spawn_file_actions_destroy(&actions);
    if (with_pipes) {
        close(out[1]);
        close(err[1]);
        drain(out[0], err[0]);
        close(out[0]);
        close(err[0]);
    }
    int status;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) atomic_store(&failed, 1);
}

static void* worker(void* unused) {
    (void)unused;
    while (atomic_fetch_add(&started, 1) < count) run_one();
    return NULL;
}

int main(int argc, char** argv) {
    if (argc < 4) {
        fprintf(stderr, "usage: spawn_loop PROGRAM COUNT THREADS [pipes]\n");
        return 2;
    }
    program = argv[1];
    count = atol(argv[2]);
    int threads = atoi(argv[3]);
    with_pipes = argc > 4 && strcmp(argv[4], "pipes") == 0;
    if (threads < 1 || threads > 64) return 2;
    pthread_t ids[64];
    for (int i = 0; i < threads; ++i) pthread_create(&ids[i], NULL, worker, NULL);
    for (int i = 0; i < threads; ++i) pthread_join(ids[i], NULL);
    return atomic_load(&failed) ? 1 : 0;
}
