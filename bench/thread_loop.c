/* thread_loop N: creates and joins N threads that do nothing, one after
   the other; the floor of a harness that gives every case a thread. */
#include <pthread.h>
#include <stdlib.h>

static void* nothing(void* argument) {
    return argument;
}

int main(int argc, char** argv) {
    const long count = argc > 1 ? strtol(argv[1], NULL, 10) : 10000;
    for (long i = 0; i < count; ++i) {
        pthread_t thread;
        if (pthread_create(&thread, NULL, nothing, NULL) != 0) return 1;
        if (pthread_join(thread, NULL) != 0) return 1;
    }
    return 0;
}
