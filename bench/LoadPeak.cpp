// Loads one data file in a fresh process and prints, as "name=value" lines, the peak memory of
// the load and the memory the loaded model keeps once the file's bytes and the document are
// gone, both over the process's memory before the load (resident set, /proc/self).
// BM_DataFileLoadPeakMemory* reads them.

#include "core/model/HourvaneDataFile.h"
#include "core/model/HourvaneUnit.h"
#include "core/storage/TreeFiler.h"

#include <QCoreApplication>
#include <cstdio>
#include <malloc.h>
#include <unistd.h>

namespace {

long ResidentBytes()
{
    long pages = 0;
    long resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * sysconf(_SC_PAGESIZE);
}

// The high-water mark of this process's own memory map. Not getrusage: its ru_maxrss carries
// the parent's peak over fork and exec.
long PeakResidentBytes()
{
    long kilobytes = 0;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof(line), f))
            if (std::sscanf(line, "VmHWM: %ld kB", &kilobytes) == 1)
                break;
        std::fclose(f);
    }
    return kilobytes * 1024L;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: load_peak <data file>\n");
        return 2;
    }
    THourvane& root = *GetHourvane();
    malloc_trim(0);
    const long before = ResidentBytes();
    {
        // As the file is loaded by name: the XML form read in pieces, the binary form whole.
        TTreeFilerNode document;
        QString error;
        if (!LoadHourvaneData(root, QString::fromLocal8Bit(argv[1]), document, &error)) {
            std::fprintf(stderr, "load_peak: %s\n", qPrintable(error));
            return 1;
        }
    }
    malloc_trim(0);
    const long after = ResidentBytes();
    std::printf("PeakBytes=%ld\nModelBytes=%ld\n", PeakResidentBytes() - before, after - before);
    DestroyHourvane();
    return 0;
}
