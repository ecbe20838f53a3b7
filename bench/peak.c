/* Runs a command and prints its peak resident memory in KiB. The kernel
 * carries a process's peak across exec, so the child must come from a tiny
 * static program like this one, not from a shell or an interpreter. */
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: peak command [argument...]\n");
        return 2;
    }
    pid_t pid = vfork();
    if (pid == 0) {
        execvp(argv[1], argv + 1);
        _exit(127);
    }
    if (pid < 0) {
        perror("vfork");
        return 1;
    }
    int status;
    struct rusage usage;
    if (wait4(pid, &status, 0, &usage) < 0) {
        perror("wait4");
        return 1;
    }
    fprintf(stderr, "%ld\n", usage.ru_maxrss); /* stdout is the command's */
    return 0;
}
