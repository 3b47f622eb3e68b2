// Plain driver for a fuzz target: runs LLVMFuzzerTestOneInput once per file.
// Each argument is a file or a directory of files (dot files are skipped);
// a missing directory counts as empty. A crash or a sanitizer report ends the
// run with a failing exit code, which is how a regression input fails ctest.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

namespace fs = std::filesystem;

bool RunFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "replay: cannot read %s\n", path.string().c_str());
        return false;
    }
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                     std::istreambuf_iterator<char>());
    // A copy of exactly the file's size, so reads past the end are caught.
    std::vector<uint8_t> input(bytes);
    LLVMFuzzerTestOneInput(input.empty() ? nullptr : input.data(), input.size());
    return true;
}

}   // namespace

int main(int argc, char** argv) {
    int files = 0;
    bool ok = true;
    for (int i = 1; i < argc; ++i) {
        const fs::path path(argv[i]);
        std::error_code error;
        if (fs::is_directory(path, error)) {
            std::vector<fs::path> entries;
            for (const auto& entry : fs::directory_iterator(path, error))
                if (entry.is_regular_file() && entry.path().filename().string()[0] != '.')
                    entries.push_back(entry.path());
            std::sort(entries.begin(), entries.end());
            for (const fs::path& entry : entries) {
                ok = RunFile(entry) && ok;
                ++files;
            }
        } else if (fs::exists(path, error)) {
            ok = RunFile(path) && ok;
            ++files;
        }
    }
    std::printf("replay: %d inputs, %s\n", files, ok ? "no failure" : "unreadable inputs");
    return ok ? 0 : 1;
}
