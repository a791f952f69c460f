/* A fault-injection library for the tests: loaded with LD_PRELOAD in front of the C library,
 * it makes the programs' file calls fail or come up short as a sick disk or a busy system
 * would, so that a test can see what the programs make of it.
 *
 *   ORLAVE_FAULT=KIND[:N]     the fault; N counts the calls of its kind from 1
 *   ORLAVE_FAULT_TRACE=FILE   appends one line for every call counted: "KIND-OF-CALL N WHAT"
 *
 * Kinds:
 *   short-reads       every read gives at most 1 byte
 *   random-reads      every read gives a random length from 1 to what was asked
 *   eintr             the first read and the first write are interrupted (EINTR) once
 *   read-eio:N        the Nth read fails with EIO
 *   open-emfile:N     the Nth open fails with EMFILE (too many open files)
 *   open-eacces:N     the Nth open fails with EACCES
 *   write-enospc:N    the Nth write fails with ENOSPC (the disk is full)
 *   write-short:N     the Nth write takes only half of what it is given
 *   full-disk:N       the Nth write and every one after it fail with ENOSPC
 *   close-eio:N       the Nth close fails with EIO (the descriptor is closed all the same)
 *   lseek-einval:N    the Nth lseek fails with EINVAL
 *
 * Counted are opens of any file, and reads, writes (and writev), closes and seeks of descriptors
 * from 3 up, where the programs' own files are; writes to standard output count too, standard error
 * never, so that the programs can still say what went wrong.
 *
 * Under a read fault (the first four kinds), a file of descriptor 3 up cannot be mapped: mmap
 * fails as it does for a file that the system cannot map, so that the programs read it with
 * read calls, and the reads counted are all the reads of it there are. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

enum Call { CallOpen, CallRead, CallWrite, CallClose, CallSeek, CallKinds };

static const char *const callNames[CallKinds] = {"open", "read", "write", "close", "lseek"};

enum Fault {
    FaultNone,
    FaultShortReads,
    FaultRandomReads,
    FaultEintr,
    FaultReadEio,
    FaultOpenEmfile,
    FaultOpenEacces,
    FaultWriteEnospc,
    FaultWriteShort,
    FaultFullDisk,
    FaultCloseEio,
    FaultSeekEinval,
};

static const struct {
    const char *name;
    enum Fault fault;
} faultNames[] = {
    {"short-reads", FaultShortReads},
    {"random-reads", FaultRandomReads},
    {"eintr", FaultEintr},
    {"read-eio", FaultReadEio},
    {"open-emfile", FaultOpenEmfile},
    {"open-eacces", FaultOpenEacces},
    {"write-enospc", FaultWriteEnospc},
    {"write-short", FaultWriteShort},
    {"full-disk", FaultFullDisk},
    {"close-eio", FaultCloseEio},
    {"lseek-einval", FaultSeekEinval},
};

static enum Fault fault = FaultNone;
static long faultAt = 0;
static unsigned long counts[CallKinds];
static int traceFd = -1;
static int ready = 0;
static int interruptedRead = 0, interruptedWrite = 0;
static unsigned randomState = 12345;

static int (*realOpenat)(int, const char *, int, ...);
static ssize_t (*realRead)(int, void *, size_t);
static ssize_t (*realPread)(int, void *, size_t, off_t);
static ssize_t (*realWrite)(int, const void *, size_t);
static ssize_t (*realWritev)(int, const struct iovec *, int);
static int (*realClose)(int);
static off_t (*realLseek)(int, off_t, int);

static void Setup(void) {
    if (ready)
        return;
    /* Through memcpy: ISO C has no conversion from dlsym's object pointer to a function's. */
    void *found = dlsym(RTLD_NEXT, "openat");
    memcpy(&realOpenat, &found, sizeof found);
    found = dlsym(RTLD_NEXT, "read");
    memcpy(&realRead, &found, sizeof found);
    found = dlsym(RTLD_NEXT, "pread");
    memcpy(&realPread, &found, sizeof found);
    found = dlsym(RTLD_NEXT, "write");
    memcpy(&realWrite, &found, sizeof found);
    found = dlsym(RTLD_NEXT, "writev");
    memcpy(&realWritev, &found, sizeof found);
    found = dlsym(RTLD_NEXT, "close");
    memcpy(&realClose, &found, sizeof found);
    found = dlsym(RTLD_NEXT, "lseek");
    memcpy(&realLseek, &found, sizeof found);
    ready = 1;
    const char *setting = getenv("ORLAVE_FAULT");
    if (setting && *setting) {
        const char *colon = strchr(setting, ':');
        const size_t length = colon ? (size_t)(colon - setting) : strlen(setting);
        for (size_t i = 0; i < sizeof faultNames / sizeof faultNames[0]; ++i)
            if (strlen(faultNames[i].name) == length &&
                strncmp(setting, faultNames[i].name, length) == 0)
                fault = faultNames[i].fault;
        if (fault == FaultNone) {
            static const char message[] = "fault_injection: unknown ORLAVE_FAULT\n";
            realWrite(2, message, sizeof message - 1);
            _exit(125);
        }
        faultAt = colon ? strtol(colon + 1, NULL, 10) : 0;
    }
    const char *trace = getenv("ORLAVE_FAULT_TRACE");
    if (trace && *trace)
        traceFd = realOpenat(AT_FDCWD, trace, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
}

/* Counts a call of `call` and gives back its number. */
static unsigned long Count(enum Call call, const char *what, int fd) {
    const unsigned long n = __atomic_add_fetch(&counts[call], 1, __ATOMIC_SEQ_CST);
    if (traceFd >= 0) {
        char line[600];
        const int length =
            what ? snprintf(line, sizeof line, "%s %lu %.500s\n", callNames[call], n, what)
                 : snprintf(line, sizeof line, "%s %lu fd %d\n", callNames[call], n, fd);
        if (length > 0)
            realWrite(traceFd, line, (size_t)length < sizeof line ? (size_t)length : sizeof line);
    }
    return n;
}

static int Counted(int fd) {
    return fd >= 3 && fd != traceFd;
}

static int FailOpen(const char *path) {
    const unsigned long n = Count(CallOpen, path, -1);
    if ((fault == FaultOpenEmfile || fault == FaultOpenEacces) && (long)n == faultAt) {
        errno = fault == FaultOpenEmfile ? EMFILE : EACCES;
        return 1;
    }
    return 0;
}

/* Opens through openat (AT_FDCWD for open), unless the fault is this open's. */
static int OpenCounted(int folder, const char *path, int flags, mode_t mode) {
    if (FailOpen(path))
        return -1;
    return realOpenat(folder, path, flags, mode);
}

/* The mode that open and openat take after the flags when they may make a file. */
#define TAKE_MODE(flags)                                                                           \
    mode_t mode = 0;                                                                               \
    if (((flags)&O_CREAT) || ((flags)&O_TMPFILE) == O_TMPFILE) {                                   \
        va_list arguments;                                                                         \
        va_start(arguments, flags);                                                                \
        mode = (mode_t)va_arg(arguments, int);                                                     \
        va_end(arguments);                                                                         \
    }

int open(const char *path, int flags, ...) {
    Setup();
    TAKE_MODE(flags);
    return OpenCounted(AT_FDCWD, path, flags, mode);
}

int open64(const char *path, int flags, ...) {
    Setup();
    TAKE_MODE(flags);
    return OpenCounted(AT_FDCWD, path, flags | O_LARGEFILE, mode);
}

int __open_2(const char *path, int flags) {
    return open(path, flags);
}
int __open64_2(const char *path, int flags) {
    return open64(path, flags);
}

int openat(int folder, const char *path, int flags, ...) {
    Setup();
    TAKE_MODE(flags);
    return OpenCounted(folder, path, flags, mode);
}

int openat64(int folder, const char *path, int flags, ...) {
    Setup();
    TAKE_MODE(flags);
    return OpenCounted(folder, path, flags | O_LARGEFILE, mode);
}

/* What a read of `length` bytes may give under the fault, or 0 when it is to fail (errno
 * set). */
static size_t ReadLength(int fd, size_t length) {
    if (!Counted(fd) || length == 0)
        return length;
    const unsigned long n = Count(CallRead, NULL, fd);
    switch (fault) {
    case FaultShortReads:
        return 1;
    case FaultRandomReads:
        randomState = randomState * 1103515245u + 12345u;
        return 1 + (randomState >> 8) % length;
    case FaultEintr:
        if (!interruptedRead) {
            interruptedRead = 1;
            errno = EINTR;
            return 0;
        }
        return length;
    case FaultReadEio:
        if ((long)n == faultAt) {
            errno = EIO;
            return 0;
        }
        return length;
    default:
        return length;
    }
}

ssize_t read(int fd, void *buffer, size_t length) {
    Setup();
    const size_t allowed = ReadLength(fd, length);
    if (length > 0 && allowed == 0)
        return -1;
    return realRead(fd, buffer, allowed);
}

ssize_t pread(int fd, void *buffer, size_t length, off_t offset) {
    Setup();
    const size_t allowed = ReadLength(fd, length);
    if (length > 0 && allowed == 0)
        return -1;
    return realPread(fd, buffer, allowed, offset);
}

ssize_t pread64(int fd, void *buffer, size_t length, off_t offset) {
    return pread(fd, buffer, length, offset);
}

static int ReadFault(void) {
    return fault == FaultShortReads || fault == FaultRandomReads || fault == FaultEintr ||
           fault == FaultReadEio;
}

/* Straight to the system: the C library and the sanitizers' runtime map memory while they
 * start, before Setup could read the settings. A program's file is opened, and so the
 * settings read, before it is mapped. */
void *mmap(void *address, size_t length, int protection, int flags, int fd, off_t offset) {
    if (ready && (flags & MAP_ANONYMOUS) == 0 && Counted(fd) && ReadFault()) {
        errno = ENODEV;
        return MAP_FAILED;
    }
    return (void *)syscall(SYS_mmap, address, length, protection, flags, fd, offset);
}

void *mmap64(void *address, size_t length, int protection, int flags, int fd, off_t offset) {
    return mmap(address, length, protection, flags, fd, offset);
}

/* What the fault makes of a write of `length` bytes: -1 to fail it (errno set), or how many
 * bytes to write. */
static ssize_t WriteLength(int fd, size_t length) {
    if ((!Counted(fd) && fd != 1) || length == 0)
        return (ssize_t)length;
    const unsigned long n = Count(CallWrite, NULL, fd);
    switch (fault) {
    case FaultEintr:
        if (!interruptedWrite) {
            interruptedWrite = 1;
            errno = EINTR;
            return -1;
        }
        break;
    case FaultWriteEnospc:
        if ((long)n == faultAt) {
            errno = ENOSPC;
            return -1;
        }
        break;
    case FaultFullDisk:
        if ((long)n >= faultAt) {
            errno = ENOSPC;
            return -1;
        }
        break;
    case FaultWriteShort:
        if ((long)n == faultAt && length > 1)
            return (ssize_t)(length / 2);
        break;
    default:
        break;
    }
    return (ssize_t)length;
}

ssize_t write(int fd, const void *buffer, size_t length) {
    Setup();
    const ssize_t allowed = WriteLength(fd, length);
    if (allowed < 0)
        return -1;
    return realWrite(fd, buffer, (size_t)allowed);
}

/* libstdc++'s file streams write large blocks with writev. A short writev writes part of
 * its first block only. */
ssize_t writev(int fd, const struct iovec *blocks, int count) {
    Setup();
    size_t length = 0;
    for (int i = 0; i < count; ++i)
        length += blocks[i].iov_len;
    const ssize_t allowed = WriteLength(fd, length);
    if (allowed < 0)
        return -1;
    if ((size_t)allowed < length && count > 0) {
        const size_t first = blocks[0].iov_len;
        return realWrite(fd, blocks[0].iov_base, first < (size_t)allowed ? first : (size_t)allowed);
    }
    return realWritev(fd, blocks, count);
}

int close(int fd) {
    Setup();
    if (!Counted(fd))
        return realClose(fd);
    const unsigned long n = Count(CallClose, NULL, fd);
    const int result = realClose(fd);
    if (fault == FaultCloseEio && (long)n == faultAt) {
        errno = EIO;
        return -1;
    }
    return result;
}

off_t lseek(int fd, off_t offset, int whence) {
    Setup();
    if (!Counted(fd))
        return realLseek(fd, offset, whence);
    const unsigned long n = Count(CallSeek, NULL, fd);
    if (fault == FaultSeekEinval && (long)n == faultAt) {
        errno = EINVAL;
        return -1;
    }
    return realLseek(fd, offset, whence);
}

off_t lseek64(int fd, off_t offset, int whence) {
    return lseek(fd, offset, whence);
}
