/* Preloaded into the 32-bit wine processes that run under qemu-i386.
 *
 * qemu-i386 7.2 takes mmap's MAP_FIXED_NOREPLACE as a mere hint: when the
 * address is taken it maps elsewhere instead of failing with EEXIST. Wine
 * reserves its address space with such calls and, seeing no failure, makes
 * tens of thousands of them: a minute for every process. This turns a
 * mapping put elsewhere back into the failure the kernel would have given.
 *
 * Built with -ffreestanding -nostdlib, so that no 32-bit C library is needed
 * to build it; the few C library functions it calls are found at run time in
 * the process it is loaded into. */
typedef unsigned int size_t;
typedef long long off64_t;

extern long syscall(long number, ...);
extern int munmap(void *address, size_t length);
extern int *__errno_location(void);

#define SYS_mmap2 192
#define MAP_FIXED_NOREPLACE 0x100000
#define EINVAL 22
#define EEXIST 17
#define FAILED ((void *)-1)

static void *fail(int error)
{
    *__errno_location() = error;
    return FAILED;
}

static void *map(void *address, size_t length, int protection, int flags, int fd, off64_t offset)
{
    /* mmap2 counts its offset in pages: one inside a page is an error, as
       the C library's own mmap says. */
    if (offset & 4095)
        return fail(EINVAL);
    void *got = (void *)syscall(SYS_mmap2, address, length, protection, flags, fd,
                                (unsigned long)(offset >> 12));
    if (got != FAILED && (flags & MAP_FIXED_NOREPLACE) && got != address) {
        munmap(got, length);
        return fail(EEXIST);
    }
    return got;
}

void *mmap(void *address, size_t length, int protection, int flags, int fd, long offset)
{
    return map(address, length, protection, flags, fd, offset);
}

void *mmap64(void *address, size_t length, int protection, int flags, int fd, off64_t offset)
{
    return map(address, length, protection, flags, fd, offset);
}
