// A file of any content in the place of a library beside the program, through
// the check the module loader makes on it before it loads it: the check ends,
// reads and allocates within the file, and what it accepts has its header, its
// program headers, every loadable segment and its section headers within the
// file (counted here on the bytes in memory, in wider numbers than the header's).
#include "UQV.Utils.Modul.h"

#include <elf.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using Ehdr = ElfW(Ehdr);
using Phdr = ElfW(Phdr);
using Shdr = ElfW(Shdr);
using Gross = unsigned __int128;

void fehler(const char *was)
{
    std::fprintf(stderr, "accepted, but %s lies past the end of the file\n", was);
    std::abort();
}

template <typename T>
T lesen(const uint8_t *data, Gross offset)
{
    T t;
    std::memcpy(&t, data + std::size_t(offset), sizeof t);
    return t;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const int fd = ::memfd_create("fuzz_modul", MFD_CLOEXEC);
    if (fd < 0 || ::ftruncate(fd, 0) != 0 || ::pwrite(fd, data, size, 0) != ssize_t(size)) {
        std::perror("memfd");
        std::abort();
    }
    if (!QVModul_ElfFehler(fd, qint64(size)).isEmpty())
        return 0;
    if (size < sizeof(Ehdr) || std::memcmp(data, ELFMAG, SELFMAG) != 0)
        fehler("the ELF header");
    const Ehdr e = lesen<Ehdr>(data, 0);
    if (Gross(e.e_phoff) + Gross(e.e_phnum) * sizeof(Phdr) > size)
        fehler("the program header table");
    for (Gross i = 0; i < e.e_phnum; ++i) {
        const Phdr p = lesen<Phdr>(data, e.e_phoff + i * sizeof(Phdr));
        if (p.p_type == PT_LOAD && Gross(p.p_offset) + p.p_filesz > size)
            fehler("a loadable segment");
    }
    if (e.e_shoff != 0) {
        Gross anzahl = e.e_shnum;
        if (anzahl == 0) {
            if (Gross(e.e_shoff) + sizeof(Shdr) > size)
                fehler("the first section header");
            anzahl = lesen<Shdr>(data, e.e_shoff).sh_size;
        }
        if (Gross(e.e_shoff) + anzahl * sizeof(Shdr) > size)
            fehler("the section header table");
    }
    return 0;
}
