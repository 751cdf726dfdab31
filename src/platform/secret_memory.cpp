/*
 * Wipes secrets held in Qt containers with libsodium's zeroing and turns off core dumps on Linux;
 * elsewhere disableCoreDumps does nothing and reports false.
 */
#include "platform/secret_memory.h"
#include <sodium.h>
#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#include <sys/resource.h>
#endif

bool SecretMemory::disableCoreDumps() {
#ifdef Q_OS_LINUX
    const rlimit none{0, 0};
    const bool limited = setrlimit(RLIMIT_CORE, &none) == 0;
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    rlimit now{};
    // True only when the limit was set and reads back as 0; the prctl result is not checked.
    return limited && getrlimit(RLIMIT_CORE, &now) == 0 && now.rlim_cur == 0;
#else
    return false;
#endif
}

void SecretMemory::wipe(QByteArray &bytes) {
    if (!bytes.isEmpty() && !bytes.isDetached()) {  // shared: dropping this copy leaves the other whole
        bytes.clear();
        return;
    }
    if (!bytes.isEmpty()) sodium_memzero(bytes.data(), size_t(bytes.size()));
    bytes.clear();
}

void SecretMemory::wipe(QString &text) {
    // A shared string is only emptied, as with the bytes.
    if (!text.isEmpty() && text.isDetached()) sodium_memzero(text.data(), size_t(text.size()) * sizeof(QChar));
    text.clear();
}
