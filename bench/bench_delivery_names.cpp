// Times the names under which a post-process action delivers files into one flat place (D191)
// when many files share one file name (IMG_0001.jpg from as many camera folders), beside as many
// files of distinct names. Prints the time per file; a naming that stays linear keeps both
// columns flat as the count grows.
//
//   bench_delivery_names [count...]     (default: 1000 10000 20000)

#include "postprocess/PostProcessOutput.h"
#include "platform/base/Unicode.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double MicrosecondsPerFile(const std::vector<std::u16string>& files)
{
    const Clock::time_point start = Clock::now();
    const std::vector<DeliveryName> names = DistinctDeliveryNames(files);
    const double elapsed = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    if (names.size() != files.size() || (names.size() > 1 && names.back().sameNameAs < 0 && files.front() == files.back())) {
        std::fprintf(stderr, "bench_delivery_names: wrong names\n");
        std::exit(1);
    }
    return elapsed / double(files.size());
}

}

int main(int argc, char** argv)
{
    std::vector<long> counts;
    for (int i = 1; i < argc; ++i)
        counts.push_back(std::atol(argv[i]));
    if (counts.empty())
        counts = { 1000, 10000, 20000 };
    std::printf("%10s %22s %22s\n", "files", "one name (us/file)", "distinct (us/file)");
    for (long count : counts) {
        std::vector<std::u16string> same, distinct;
        for (long i = 0; i < count; ++i) {
            const std::string folder = "/photos/card-" + std::to_string(i) + "/";
            same.push_back(Utf8ToUtf16(folder + "IMG_0001.jpg"));
            distinct.push_back(Utf8ToUtf16(folder + "IMG_" + std::to_string(i) + ".jpg"));
        }
        std::printf("%10ld %22.2f %22.2f\n", count, MicrosecondsPerFile(same), MicrosecondsPerFile(distinct));
    }
    return 0;
}
