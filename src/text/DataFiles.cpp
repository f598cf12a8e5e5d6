#include "text/DataFiles.h"

#include <unistd.h>

std::string DataFiles::Path(std::string_view name) {
    std::string program(4096, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", program.data(), program.size());
    program.resize(length > 0 ? std::size_t(length) : 0);
    const std::size_t slash = program.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : program.substr(0, slash);
    return folder + "/../share/morvane/" + std::string(name);
}
